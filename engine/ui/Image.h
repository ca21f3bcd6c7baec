#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/render/Texture2D.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

/// A sprite over the rectangle (a plain quad of its colour without one). Simple stretches
/// the sprite (keeping its aspect, centred, with preserveAspect); Filled shows the part
/// fillAmount (0 to 1) of it from fillOrigin (0: left or bottom, 1: right or top).
/// Sliced and Tiled draw as Simple: sprites carry no borders here. Its preferred size is
/// the sprite's size in pixels.
class Image : public Graphic, public ILayoutElement {
    ENGINE_COMPONENT(Image)

public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1 };
    /// Looks sprites up by name for templates (which name their sprite); unset, a
    /// template's sprite name is only kept. The client's own: a new runtime has none.
    using SpriteResolver = std::function<std::shared_ptr<Sprite>(const std::string& name)>;
    static void SetSpriteResolver(SpriteResolver resolver);

    const std::shared_ptr<Sprite>& sprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);
    /// The sprite's name, or the name a template gave when it could not be resolved.
    std::string spriteName() const;
    Type type() const { return m_type; }
    void SetType(Type type);
    bool preserveAspect() const { return m_preserveAspect; }
    void SetPreserveAspect(bool value);
    float fillAmount() const { return m_fillAmount; }
    void SetFillAmount(float amount);
    FillMethod fillMethod() const { return m_fillMethod; }
    void SetFillMethod(FillMethod method);
    int fillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(int origin);

    /// The rectangle takes the sprite's pixel size (anchors closed on their minimum).
    void SetNativeSize() override;
    std::shared_ptr<Texture> mainTexture() const override;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0.0f; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1.0f; }
    float minHeight() const override { return 0.0f; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return 0; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<Sprite> m_sprite;
    std::string m_spriteName;
    Type m_type = Type::Simple;
    bool m_preserveAspect = false;
    float m_fillAmount = 1.0f;
    FillMethod m_fillMethod = FillMethod::Horizontal;
    int m_fillOrigin = 0;
};

/// A texture (loaded or drawn into) over the rectangle, through uvRect (fractions of the
/// texture). The texture is set at run time; templates carry only uvRect.
class RawImage : public Graphic {
    ENGINE_COMPONENT(RawImage)

public:
    const std::shared_ptr<Texture>& texture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> mainTexture() const override { return m_texture; }
    const Rect& uvRect() const { return m_uvRect; }
    void SetUvRect(const Rect& rect);

    /// The rectangle takes the texture's pixel size times the uvRect's size.
    void SetNativeSize() override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<Texture> m_texture;
    Rect m_uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine
