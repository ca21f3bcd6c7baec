/*
 * Draws a UI element as a single textured quad, taken from a sprite (Image) or from part of a
 * texture (RawImage). Setters store a value and mark the graphic dirty only when it changes;
 * OnPopulateMesh builds the quad from the stored state. Image trims the position and the texture
 * rectangle together, first for aspect and then for fill. Sprite names in templates become sprites
 * through a resolver kept in the current StateStore, which must be set before ReadFields runs. A
 * name that gives no sprite is remembered and written back.
 */
#include "engine/ui/Image.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// The client's: it may hold on to that client's loaders.
struct SpriteResolverSlot {
    Image::SpriteResolver resolver;
};

Image::SpriteResolver& Resolver() {
    return StateStore::Current().Get<SpriteResolverSlot>().resolver;
}

// Goes round the corners from (xMin, yMin) by way of (xMin, yMax). Each texture corner must stay
// paired with its position corner, or the picture is flipped or twisted.
void AddQuad(VertexHelper& vh, const Rect& pos, const Rect& uv, const glm::vec4& color) {
    const UIVertex quad[4] = {
        {{pos.xMin(), pos.yMin(), 0.0f}, color, {uv.xMin(), uv.yMin()}},
        {{pos.xMin(), pos.yMax(), 0.0f}, color, {uv.xMin(), uv.yMax()}},
        {{pos.xMax(), pos.yMax(), 0.0f}, color, {uv.xMax(), uv.yMax()}},
        {{pos.xMax(), pos.yMin(), 0.0f}, color, {uv.xMax(), uv.yMin()}},
    };
    vh.AddUIVertexQuad(quad);
}

void SizeTo(RectTransform* rt, glm::vec2 size) {
    if (rt == nullptr) {
        return;
    }
    // Bringing the anchors together makes the size delta the full size; with anchors apart it
    // would be added to the stretch between them.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(size);
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Image, Graphic)
ENGINE_DEFINE_COMPONENT(RawImage, Graphic)

void Image::SetSpriteResolver(SpriteResolver resolver) {
    // Names read earlier are not looked up again; the new resolver serves later ReadFields calls.
    Resolver() = std::move(resolver);
}

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite != m_sprite) {
        m_sprite = std::move(sprite);
        // Drops a remembered name that did not resolve, so spriteName cannot report it once a new
        // sprite has been set and later removed.
        m_spriteName.clear();
        // A new sprite can change the texture and the preferred size as well as the mesh, so more
        // than the vertices is marked. The setters for type, aspect and fill touch only the
        // vertices.
        SetAllDirty();
    }
}

std::string Image::spriteName() const {
    return m_sprite != nullptr ? m_sprite->name() : m_spriteName;
}

void Image::SetType(Type type) {
    if (type != m_type) {
        m_type = type;
        SetVerticesDirty();
    }
}

void Image::SetPreserveAspect(bool value) {
    if (value != m_preserveAspect) {
        m_preserveAspect = value;
        SetVerticesDirty();
    }
}

void Image::SetFillAmount(float amount) {
    // Clamped before the comparison, so 1.5 on a full image counts as no change.
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount != m_fillAmount) {
        m_fillAmount = amount;
        SetVerticesDirty();
    }
}

void Image::SetFillMethod(FillMethod method) {
    if (method != m_fillMethod) {
        m_fillMethod = method;
        SetVerticesDirty();
    }
}

void Image::SetFillOrigin(int origin) {
    // Only two origins exist: 0 fills from the xMin or yMin edge and 1 from the opposite one. Any
    // other number becomes 0.
    origin = origin == 1 ? 1 : 0;
    if (origin != m_fillOrigin) {
        m_fillOrigin = origin;
        SetVerticesDirty();
    }
}

void Image::SetNativeSize() {
    if (m_sprite != nullptr) {
        SizeTo(rectTransform(), {m_sprite->rect().width, m_sprite->rect().height});
        SetAllDirty();
    }
}

std::shared_ptr<Texture> Image::mainTexture() const {
    return m_sprite != nullptr ? m_sprite->texture() : nullptr;
}

float Image::preferredWidth() const {
    return m_sprite != nullptr ? m_sprite->rect().width : 0.0f;
}

float Image::preferredHeight() const {
    return m_sprite != nullptr ? m_sprite->rect().height : 0.0f;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    Rect pos = rectTransform()->rect();
    Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
    if (m_sprite != nullptr) {
        const Sprite::Rect& s = m_sprite->rect();
        const Texture2D* texture = m_sprite->texture().get();
        // Without a usable texture size the full 0 to 1 range stays, which avoids dividing by
        // zero.
        if (texture != nullptr && texture->width() > 0 && texture->height() > 0) {
            const float tw = static_cast<float>(texture->width());
            const float th = static_cast<float>(texture->height());
            // Turns the sprite's pixels into fractions of the texture: x 64 and width 32 in a
            // texture 256 wide give 0.25 and 0.125.
            uv = {s.x / tw, s.y / th, s.width / tw, s.height / th};
        }
        if (m_preserveAspect && s.width > 0.0f && s.height > 0.0f && pos.width > 0.0f &&
            pos.height > 0.0f) {
            const float spriteAspect = s.width / s.height;
            // A sprite relatively wider than the rectangle keeps the width and loses height: 200
            // by 100 in a square of 100 becomes 100 by 50, moved by 25 to stay centred. The other
            // branch does the same with the width.
            if (spriteAspect > pos.width / pos.height) {
                const float h = pos.width / spriteAspect;
                pos = {pos.x, pos.y + (pos.height - h) * 0.5f, pos.width, h};
            } else {
                const float w = pos.height * spriteAspect;
                pos = {pos.x + (pos.width - w) * 0.5f, pos.y, w, pos.height};
            }
        }
    }
    // Comes after the aspect step, so the amount is a share of the fitted picture and not of the
    // whole rectangle.
    if (m_type == Type::Filled) {
        // Adds no vertices at all for an empty fill.
        if (m_fillAmount <= 0.0f) {
            return;
        }
        const float f = m_fillAmount;
        if (m_fillMethod == FillMethod::Horizontal) {
            // Position and texture are cut by the same fraction on the same side, so the picture
            // is uncovered and not squeezed. A quarter of a width of 200 is 50; with origin 1 the
            // strip starts at xMax - 50.
            const float w = pos.width * f;
            const float uw = uv.width * f;
            pos = m_fillOrigin == 0 ? Rect{pos.x, pos.y, w, pos.height}
                                    : Rect{pos.xMax() - w, pos.y, w, pos.height};
            uv = m_fillOrigin == 0 ? Rect{uv.x, uv.y, uw, uv.height}
                                   : Rect{uv.xMax() - uw, uv.y, uw, uv.height};
        } else {
            const float h = pos.height * f;
            const float uh = uv.height * f;
            pos = m_fillOrigin == 0 ? Rect{pos.x, pos.y, pos.width, h}
                                    : Rect{pos.x, pos.yMax() - h, pos.width, h};
            uv = m_fillOrigin == 0 ? Rect{uv.x, uv.y, uv.width, uh}
                                   : Rect{uv.x, uv.yMax() - uh, uv.width, uh};
        }
    }
    AddQuad(vh, pos, uv, color());
}

void Image::ReadFields(const TemplateReader& reader) {
    Graphic::ReadFields(reader);
    // A missing key leaves the sprite alone, while an empty name removes it.
    if (reader.Has("sprite")) {
        const std::string name = reader.GetString("sprite");
        m_sprite = !name.empty() && Resolver() ? Resolver()(name) : nullptr;
        // Keeps the name when there is no resolver or it finds nothing, so that WriteFields does
        // not lose it.
        m_spriteName = m_sprite == nullptr ? name : std::string();
    }
    const int type = reader.GetInt("type", static_cast<int>(m_type));
    m_type = type >= 0 && type <= 3 ? static_cast<Type>(type) : m_type;
    m_preserveAspect = reader.GetBool("preserveAspect", m_preserveAspect);
    m_fillAmount = std::clamp(reader.GetFloat("fillAmount", m_fillAmount), 0.0f, 1.0f);
    m_fillMethod = reader.GetInt("fillMethod", static_cast<int>(m_fillMethod)) == 1
                       ? FillMethod::Vertical
                       : FillMethod::Horizontal;
    m_fillOrigin = reader.GetInt("fillOrigin", m_fillOrigin) == 1 ? 1 : 0;
}

void Image::WriteFields(TemplateWriter& writer) const {
    Graphic::WriteFields(writer);
    const std::string name = spriteName();
    // With no name the key is left out, which ReadFields takes as no change.
    if (!name.empty()) {
        writer.SetString("sprite", name);
    }
    writer.SetInt("type", static_cast<int>(m_type));
    writer.SetBool("preserveAspect", m_preserveAspect);
    writer.SetFloat("fillAmount", m_fillAmount);
    writer.SetInt("fillMethod", static_cast<int>(m_fillMethod));
    writer.SetInt("fillOrigin", m_fillOrigin);
}

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
    if (texture != m_texture) {
        m_texture = std::move(texture);
        SetAllDirty();
    }
}

void RawImage::SetUvRect(const Rect& rect) {
    if (!(rect == m_uvRect)) {
        m_uvRect = rect;
        // Only the texture coordinates change, so new vertices are enough.
        SetVerticesDirty();
    }
}

void RawImage::SetNativeSize() {
    if (m_texture != nullptr) {
        // The size covers just the shown part: a texture 256 wide with a uv width of 0.5 gives
        // 128. A uv width of 2 gives 512.
        SizeTo(rectTransform(), {static_cast<float>(m_texture->width()) * m_uvRect.width,
                                 static_cast<float>(m_texture->height()) * m_uvRect.height});
        SetAllDirty();
    }
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    AddQuad(vh, rectTransform()->rect(), m_uvRect, color());
}

void RawImage::ReadFields(const TemplateReader& reader) {
    Graphic::ReadFields(reader);
    const glm::vec4 uv =
        reader.GetVec4("uvRect", {m_uvRect.x, m_uvRect.y, m_uvRect.width, m_uvRect.height});
    // The vector holds x, y, width and height in that order, as WriteFields packs it. The texture
    // is not read here and stays as it was.
    m_uvRect = {uv.x, uv.y, uv.z, uv.w};
}

void RawImage::WriteFields(TemplateWriter& writer) const {
    Graphic::WriteFields(writer);
    writer.SetVec4("uvRect", {m_uvRect.x, m_uvRect.y, m_uvRect.width, m_uvRect.height});
}

}  // namespace engine
