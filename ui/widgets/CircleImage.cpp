/*
 * Builds a disc as a triangle fan and maps a texture rectangle onto it. Both image types pass
 * their size, colour and segment count to BuildFan and differ in the source of the texture
 * rectangle: CircleImage divides the sprite's pixel rectangle by the texture's size, while
 * CircleRawImage hands over uvRect as it stands. The mesh is rebuilt from these values on each
 * OnPopulateMesh, with nothing kept between calls.
 */
#include "ui/widgets/CircleImage.h"

#include <cmath>
#include <numbers>

#include "engine/render/Texture2D.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(CircleImage, engine::Image)
ENGINE_DEFINE_COMPONENT(CircleRawImage, engine::RawImage)

void CircleImage::BuildFan(engine::VertexHelper& vh, glm::vec2 size, const engine::Rect& uv,
                           const glm::vec4& color, int segments) {
    vh.Clear();
    if (segments < 3) {
        return;
    }
    const glm::vec2 c(uv.x + uv.width * 0.5f, uv.y + uv.height * 0.5f);
    // Texture units per mesh unit; a side of no size has nothing to map.
    const glm::vec2 perUnit(size.x != 0.0f ? uv.width / size.x : 0.0f,
                            size.y != 0.0f ? uv.height / size.y : 0.0f);
    // The height takes no part in the radius: a node of 200 by 100 gets a circle of radius 100.
    const float r = size.x * 0.5f;
    // The centre must be vertex 0 and the rim 1 to segments, since the triangles below count on
    // that order.
    vh.AddVert(glm::vec3(0.0f), color, c);
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        const float a = step * static_cast<float>(i);
        const glm::vec2 p(r * std::cos(a), r * std::sin(a));
        vh.AddVert(glm::vec3(p, 0.0f), color, c + perUnit * p);
    }
    // With 4 segments this gives (1, 0, 2), (2, 0, 3) and (3, 0, 4). The triangle after the loop,
    // (4, 0, 1), closes the circle on the first rim vertex instead of adding a duplicate of it.
    for (int i = 0; i < segments - 1; ++i) {
        vh.AddTriangle(i + 1, 0, i + 2);
    }
    vh.AddTriangle(segments, 0, 1);
}

void CircleImage::OnPopulateMesh(engine::VertexHelper& vh) {
    // The sprite's outer texture rectangle, all zero without a sprite.
    engine::Rect uv;
    if (const engine::Sprite* sprite = this->sprite().get()) {
        const engine::Texture2D* texture = sprite->texture().get();
        // The size test guards the divisions below. When it fails the fan is still drawn, with
        // every vertex at texture coordinate (0, 0).
        if (texture != nullptr && texture->width() > 0 && texture->height() > 0) {
            const float tw = static_cast<float>(texture->width());
            const float th = static_cast<float>(texture->height());
            const engine::Sprite::Rect& s = sprite->rect();
            // A sprite of 64 by 64 pixels at (128, 0) in a 256 by 256 texture gives (0.5, 0, 0.25,
            // 0.25).
            uv = {s.x / tw, s.y / th, s.width / tw, s.height / th};
        }
    }
    BuildFan(vh, rectTransform()->size(), uv, color(), segementCount);
}

void CircleImage::ReadFields(const engine::TemplateReader& reader) {
    engine::Image::ReadFields(reader);
    segementCount = reader.GetInt("segementCount", segementCount);
}

void CircleImage::WriteFields(engine::TemplateWriter& writer) const {
    engine::Image::WriteFields(writer);
    writer.SetInt("segementCount", segementCount);
}

void CircleRawImage::OnPopulateMesh(engine::VertexHelper& vh) {
    CircleImage::BuildFan(vh, rectTransform()->size(), uvRect(), color(), segementCount);
}

void CircleRawImage::ReadFields(const engine::TemplateReader& reader) {
    engine::RawImage::ReadFields(reader);
    segementCount = reader.GetInt("segementCount", segementCount);
}

void CircleRawImage::WriteFields(engine::TemplateWriter& writer) const {
    engine::RawImage::WriteFields(writer);
    writer.SetInt("segementCount", segementCount);
}
