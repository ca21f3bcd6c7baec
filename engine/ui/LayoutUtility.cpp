/*
 * Answers how large a node wants to be by asking the layout elements among its components. The
 * minimum, preferred and flexible queries choose a getter for the axis and leave the choice
 * between elements to GetLayoutProperty. Nothing is cached: each call scans the components again
 * and sees the values the elements report at that moment.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <climits>

#include "engine/scene/GameObject.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float LayoutUtility::GetLayoutProperty(const RectTransform* rect,
                                       const std::function<float(const ILayoutElement&)>& property,
                                       float defaultValue) {
    if (rect == nullptr) {
        // A missing rect gives 0, not defaultValue; the default is for a node where no element has
        // an opinion.
        return 0.0f;
    }
    float value = defaultValue;
    int maxPriority = INT_MIN;
    for (const auto& c : rect->gameObject()->components()) {
        const auto* element = dynamic_cast<const ILayoutElement*>(c.get());
        if (element == nullptr || !c->isActiveAndEnabled() || c->isDestroying()) {
            continue;
        }
        const int priority = element->layoutPriority();
        if (priority < maxPriority) {
            continue;
        }
        const float v = property(*element);
        // This test comes before maxPriority is raised, so an element without an opinion does not
        // hide lower ones: 50 at priority 1 and -1 at priority 2 give 50.
        if (v < 0.0f) {
            continue;
        }
        // With 80 at priority 1, then 30 and 45 at priority 2, value goes 80, 30, 45: a higher
        // priority replaces even a larger value.
        if (priority > maxPriority) {
            value = v;
            maxPriority = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}

float LayoutUtility::GetMinSize(const RectTransform* rect, int axis) {
    return axis == 0 ? GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0.0f)
                     : GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0.0f);
}

float LayoutUtility::GetPreferredSize(const RectTransform* rect, int axis) {
    if (axis == 0) {
        // The two lookups may be won by different elements, so preferred can come out smaller:
        // minimum 100 and preferred 60 give 100.
        return std::max(
            GetLayoutProperty(
                rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0.0f),
            GetLayoutProperty(
                rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0.0f));
    }
    return std::max(GetLayoutProperty(
                        rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0.0f),
                    GetLayoutProperty(
                        rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0.0f));
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, int axis) {
    return axis == 0 ? GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0.0f)
                     : GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0.0f);
}

}  // namespace engine
