/*
 * Adjusts a graphic's finished mesh, or places another node by it. Mirror and ColorScale rewrite
 * the vertices in place, while AlignmentTopFirstVertex only reads them and moves its target to the
 * top of the first character that has a height. Each does nothing while inactive, and none adds or
 * removes vertices.
 */
#include "ui/widgets/MeshEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(Mirror, engine::BaseMeshEffect)
ENGINE_DEFINE_COMPONENT(ColorScale, engine::BaseMeshEffect)
ENGINE_DEFINE_COMPONENT(AlignmentTopFirstVertex, engine::BaseMeshEffect)

void Mirror::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) {
        return;
    }
    float lo = std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::lowest();
    for (const engine::UIVertex& v : vh.vertices()) {
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
    }
    // Subtracting from the sum of both edges reflects about the middle and keeps the extent: for
    // 10 to 50 the sum is 60, so 10 becomes 50 and 50 becomes 10. Texture coordinates stay with
    // their vertices, which is what flips the picture.
    const float twiceMid = lo + hi;
    for (engine::UIVertex& v : vh.vertices()) {
        v.position.x = twiceMid - v.position.x;
    }
}

void ColorScale::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled()) {
        return;
    }
    // Colours are kept as 0 to 1; the scaled channel is cut to whole steps of 1/255 as an
    // 8-bit colour would be, and a scale that is not a number leaves the mesh alone.
    if (!std::isfinite(scale)) {
        return;
    }
    for (engine::UIVertex& v : vh.vertices()) {
        // Only red, green and blue are scaled; alpha stays.
        for (int i = 0; i < 3; ++i) {
            // Rounding first recovers the whole step, as a float just under it would lose one to
            // the floor below. With scale 0.5, 255 gives 127.5 and is cut to 127; with scale 3,
            // 100 gives 300 and is held at 255.
            const float byte = std::round(v.color[i] * 255.0f);
            v.color[i] = std::clamp(std::floor(scale * byte), 0.0f, 255.0f) / 255.0f;
        }
    }
}

void ColorScale::ReadFields(const engine::TemplateReader& reader) {
    engine::BaseMeshEffect::ReadFields(reader);
    scale = reader.GetFloat("scale", scale);
}

void ColorScale::WriteFields(engine::TemplateWriter& writer) const {
    engine::BaseMeshEffect::WriteFields(writer);
    writer.SetFloat("scale", scale);
}

void AlignmentTopFirstVertex::ModifyMesh(engine::VertexHelper& vh) {
    engine::RectTransform* node = target.Get();
    if (!isActiveAndEnabled() || node == nullptr) {
        return;
    }
    // This stays 0, without offsetY, when no character has a height, and the target is still moved
    // there.
    float y = 0.0f;
    const std::vector<engine::UIVertex>& verts = vh.vertices();
    // Four vertices a character: bottom-left, top-left, top-right, bottom-right.
    if (verts.size() > 3) {
        for (size_t i = 0; i + 3 < verts.size(); i += 4) {
            const float top = verts[i + 2].position.y;
            // Compares the top-right with the bottom-right corner, so characters with no height
            // are passed over. A first top of 30 with an offsetY of 4 puts the target at 34.
            if (top > verts[i + 3].position.y) {
                y = top + offsetY;
                break;
            }
        }
    }
    // Only the vertical position is set; the target keeps its own x.
    node->SetAnchoredPosition({node->anchoredPosition().x, y});
}

void AlignmentTopFirstVertex::ReadFields(const engine::TemplateReader& reader) {
    engine::BaseMeshEffect::ReadFields(reader);
    // A template without this key leaves the present target in place.
    if (reader.Has("target")) {
        target = reader.GetComponent<engine::RectTransform>("target");
    }
    offsetY = reader.GetFloat("offsetY", offsetY);
}

void AlignmentTopFirstVertex::WriteFields(engine::TemplateWriter& writer) const {
    engine::BaseMeshEffect::WriteFields(writer);
    writer.SetComponent("target", target.Get());
    writer.SetFloat("offsetY", offsetY);
}
