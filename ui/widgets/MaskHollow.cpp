/*
 * Draws a dimming sheet with a rectangular hole and treats touches by whether they fall in that
 * hole. OnPopulateMesh, IsRaycastLocationValid and Update all work from m_hollowRect in the same
 * units, centred on the screen, so what is seen, what blocks touches and what reports them agree.
 * Awake centres and sizes the node to the view, which the mesh relies on because its vertices are
 * placed about the node's origin.
 */
#include "ui/widgets/MaskHollow.h"

#include "engine/app/Application.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"

#include "ui/widgets/UnshrunkRect.h"
#include "util/InputTool.h"

ENGINE_DEFINE_COMPONENT(MaskHollow, engine::Image)

void MaskHollow::Awake() {
    engine::Image::Awake();
    engine::RectTransform* rect = rectTransform();
    rect->SetAnchoredPosition3D(glm::vec3(0.0f));
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, static_cast<float>(viewWidth));
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, static_cast<float>(viewHeight));
}

void MaskHollow::SetHollowRect(const engine::Rect& rect) {
    // Setting the same rectangle again costs no mesh rebuild, so callers may repeat it freely.
    if (rect == m_hollowRect) {
        return;
    }
    m_hollowRect = rect;
    SetVerticesDirty();
}

void MaskHollow::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    const engine::Rect& h = m_hollowRect;
    const float x0 = h.xMin(), y0 = h.yMin(), x1 = h.xMax(), y1 = h.yMax();
    // The outer edge lies one unit beyond the view on each side: 1280 by 720 spans -641 to 641 and
    // -361 to 361.
    const float X0 = -viewWidth / 2.0f - 1.0f, Y0 = -viewHeight / 2.0f - 1.0f;
    const float X1 = viewWidth / 2.0f + 1.0f, Y1 = viewHeight / 2.0f + 1.0f;
    const glm::vec4 c = color();
    // Points 0 to 3 are the hole's corners from bottom-left through top-left, 4 to 7 the outer
    // corners in the same order, and 8 to 11 the hole's left and right sides carried to the outer
    // edge.
    const glm::vec2 points[12] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {X0, Y0}, {X0, Y1},
                                  {X1, Y1}, {X1, Y0}, {x0, Y0}, {x0, Y1}, {x1, Y1}, {x1, Y0}};
    for (const glm::vec2& p : points) {
        vh.AddVert(glm::vec3(p, 0.0f), c, glm::vec2(0.0f));
    }
    // In pairs of triangles: left, above, right, below. The left and right bands take the full
    // height and the other two only the hole's width, so none overlap; an overlap would show
    // darker with a translucent colour.
    const int bands[8][3] = {{4, 5, 9},   {9, 8, 4},  {1, 9, 10}, {10, 2, 1},
                             {11, 10, 6}, {6, 7, 11}, {8, 0, 3},  {3, 11, 8}};
    for (const auto& t : bands) {
        vh.AddTriangle(t[0], t[1], t[2]);
    }
    if (gradient) {
        // Vertex 12 keeps the mask's colour with zero alpha, so the hole fades from the full tint
        // at its corners to clear in the middle without a shift in hue.
        vh.AddVert(glm::vec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f), glm::vec4(c.r, c.g, c.b, 0),
                   glm::vec2(0.0f));
        for (int i = 0; i < 4; ++i) {
            vh.AddTriangle(12, i, (i + 1) % 4);
        }
    }
}

bool MaskHollow::IsRaycastLocationValid(glm::vec2 screenPoint,
                                        const engine::Camera* /*eventCamera*/) const {
    const engine::Canvas* canvas = this->canvas();
    if (canvas == nullptr) {
        return true;
    }
    const float scale = canvas->scaleFactor();
    const glm::vec2 half(engine::Screen::width() / 2.0f, engine::Screen::height() / 2.0f);
    // Pixels from the bottom-left become canvas units about the centre: on a 1920 by 1080 screen
    // at scale 1.5, (1260, 540) becomes (200, 0). A scale of zero skips the division.
    const glm::vec2 point = scale > 0.0f ? (screenPoint - half) / scale : screenPoint - half;
    // False inside the hole means the image is not hit there, which lets the touch reach the
    // control beneath.
    return !RectContains(m_hollowRect, point);
}

void MaskHollow::Update() {
    glm::vec2 position;
    // The position is compared as it comes, unlike the screen point above, so InputTool has to
    // deliver it in canvas units about the centre.
    if (onHollowDown && InputTool::CheckAnyTouchDown(position) &&
        RectContains(m_hollowRect, position)) {
        onHollowDown();
    }
    if (onHollowUp && InputTool::CheckAnyTouchUp(position) &&
        RectContains(m_hollowRect, position)) {
        onHollowUp();
    }
}

void MaskHollow::ReadFields(const engine::TemplateReader& reader) {
    engine::Image::ReadFields(reader);
    viewWidth = reader.GetInt("viewWidth", viewWidth);
    viewHeight = reader.GetInt("viewHeight", viewHeight);
    const glm::vec4 r = reader.GetVec4(
        "m_hollowRect", {m_hollowRect.x, m_hollowRect.y, m_hollowRect.width, m_hollowRect.height});
    // The four stored numbers are x, y, width and height, not two corners.
    m_hollowRect = {r.x, r.y, r.z, r.w};
    gradient = reader.GetBool("gradient", gradient);
}

void MaskHollow::WriteFields(engine::TemplateWriter& writer) const {
    engine::Image::WriteFields(writer);
    writer.SetInt("viewWidth", viewWidth);
    writer.SetInt("viewHeight", viewHeight);
    writer.SetVec4("m_hollowRect",
                   {m_hollowRect.x, m_hollowRect.y, m_hollowRect.width, m_hollowRect.height});
    writer.SetBool("gradient", gradient);
}
