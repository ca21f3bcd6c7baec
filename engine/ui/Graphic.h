#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Camera;
class Canvas;
class Material;
class Texture;

/// A component that can refuse a pointer raycast at a screen point (masks, hollows).
/// Consulted on the hit graphic's node and every node above it.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(glm::vec2 screenPoint, const Camera* eventCamera) const = 0;
};

/// Something drawn in a canvas: a colour, a mesh over its rectangle, and whether pointer
/// raycasts hit it. Changes mark the mesh dirty; the end-of-frame update rebuilds it
/// (OnPopulateMesh, then every enabled mesh modifier on the object). Headless: the mesh
/// is kept for whoever reads it (mesh effects, tests), nothing draws it.
class Graphic : public Behaviour, public IRectTransformListener {
    ENGINE_COMPONENT(Graphic)

public:
    /// RGBA, 0 to 1.
    const glm::vec4& color() const { return m_color; }
    virtual void SetColor(const glm::vec4& color);
    bool raycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool value) { m_raycastTarget = value; }

    RectTransform* rectTransform() const;
    /// The nearest enabled canvas above, or nullptr (then nothing draws it).
    Canvas* canvas() const;
    /// The colour as drawn: colour × tint, alpha also × the canvas groups' alpha.
    glm::vec4 drawnColor() const;
    /// A multiplier that selectables set for their states; not a template field.
    const glm::vec4& tintColor() const { return m_tint; }
    void CrossFadeColor(const glm::vec4& tint);

    void SetAllDirty();
    /// The layout the graphic sits in is rebuilt at the end of the frame.
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    bool isVerticesDirty() const { return m_verticesDirty; }
    /// Builds the mesh now.
    void Rebuild();
    /// The mesh of the last rebuild.
    const std::vector<UIVertex>& vertices() const { return m_mesh.vertices(); }
    const std::vector<int>& indices() const { return m_mesh.indices(); }

    /// Resizes the rectangle to the content's own size (images); nothing by default.
    virtual void SetNativeSize() {}
    /// The texture the mesh's texture coordinates point into; nullptr draws white.
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }
    /// The material it is drawn with; nullptr for the default one.
    const std::shared_ptr<Material>& material() const { return m_material; }
    void SetMaterial(std::shared_ptr<Material> material);
    /// Called by the renderer before it draws the mesh: a graphic whose texture moved under
    /// its mesh marks the mesh out of date here.
    virtual void PrepareToDraw() {}
    /// Whether a raycast at the point may hit this graphic: no canvas group on the way up
    /// blocks it and every raycast filter accepts it.
    virtual bool Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const;

    void OnRectTransformDimensionsChange() override { SetVerticesDirty(); }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    /// The mesh of this graphic: by default a quad over the rectangle in its colour.
    virtual void OnPopulateMesh(VertexHelper& vh);

private:
    glm::vec4 m_color{1.0f};
    glm::vec4 m_tint{1.0f};
    bool m_raycastTarget = true;
    bool m_verticesDirty = true;
    std::shared_ptr<Material> m_material;
    VertexHelper m_mesh;
};

/// Base of mesh effects: marks its graphic's mesh dirty when enabled, disabled or changed.
class BaseMeshEffect : public Behaviour, public IMeshModifier {
    ENGINE_COMPONENT(BaseMeshEffect)

public:
    Graphic* graphic() const;

protected:
    void OnEnable() override { Refresh(); }
    void OnDisable() override { Refresh(); }
    void Refresh() const;
};

}  // namespace engine
