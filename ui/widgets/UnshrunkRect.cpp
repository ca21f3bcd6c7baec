/*
 * Hit-tests a control as if a press had not shrunk it, by enlarging its current rectangle about
 * the centre before the containment check.
 */
#include "ui/widgets/UnshrunkRect.h"

#include <cmath>

#include "engine/scene/Transform.h"

#include "util/ScreenTool.h"

bool RectContains(const engine::Rect& rect, glm::vec2 point) {
    return point.x >= rect.xMin() && point.x < rect.xMax() && point.y >= rect.yMin() &&
           point.y < rect.yMax();
}

bool UnshrunkRectContains(const engine::RectTransform* rect, float ownScaleX,
                          glm::vec2 screenPoint) {
    if (rect == nullptr) {
        return false;
    }
    const float current = rect->transform()->localScale().x;
    // With an own scale of 1 and a current scale of 0.8, grow is 1.25, so a width of 80 becomes
    // 100. The absolute value keeps mirrored controls from getting a negative size.
    const float grow = current != 0.0f ? std::abs(ownScaleX / current) : 0.0f;
    if (!std::isfinite(grow) || grow == 0.0f) {
        return false;
    }
    engine::Rect r = ScreenTool::ToTopUguiLeftBottomRect(rect, false);
    const glm::vec2 center(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    const glm::vec2 size(r.width * grow, r.height * grow);
    r = {center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
    return RectContains(r, screenPoint * ScreenTool::scaleFactor());
}
