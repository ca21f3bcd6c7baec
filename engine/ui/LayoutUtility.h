#pragma once

#include <functional>

namespace engine {

class ILayoutElement;
class RectTransform;

/// The layout sizes of a node, from the layout elements on its object: among enabled
/// elements the highest layoutPriority wins, and among equals the largest value; negative
/// values count as no opinion. Axis 0 is horizontal, 1 vertical.
class LayoutUtility {
public:
    LayoutUtility() = delete;

    static float GetMinSize(const RectTransform* rect, int axis);
    /// Never below the minimum size.
    static float GetPreferredSize(const RectTransform* rect, int axis);
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    static float GetMinWidth(const RectTransform* rect) { return GetMinSize(rect, 0); }
    static float GetPreferredWidth(const RectTransform* rect) { return GetPreferredSize(rect, 0); }
    static float GetFlexibleWidth(const RectTransform* rect) { return GetFlexibleSize(rect, 0); }
    static float GetMinHeight(const RectTransform* rect) { return GetMinSize(rect, 1); }
    static float GetPreferredHeight(const RectTransform* rect) { return GetPreferredSize(rect, 1); }
    static float GetFlexibleHeight(const RectTransform* rect) { return GetFlexibleSize(rect, 1); }

    static float GetLayoutProperty(const RectTransform* rect,
                                   const std::function<float(const ILayoutElement&)>& property,
                                   float defaultValue);
};

}  // namespace engine
