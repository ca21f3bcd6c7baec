/*
 * Works out which node a layout change must be rebuilt from, and lays out the tree below such a
 * node. MarkLayoutForRebuild and ForceRebuildLayoutImmediate hand nodes to CanvasUpdateRegistry;
 * Rebuild does the layout itself through two recursive walks, Calculate and Control, each run once
 * per axis. The walks return nothing and keep no state here, so what one of them works out reaches
 * the next only through the components it calls.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// Returns a snapshot in component order. The pointers are borrowed from the object, so use them at
// once and do not store them.
template <typename T>
std::vector<T*> EnabledOf(const RectTransform& rect) {
    std::vector<T*> out;
    for (const auto& c : rect.gameObject()->components()) {
        if (auto* t = dynamic_cast<T*>(c.get());
            t != nullptr && c->isActiveAndEnabled() && !c->isDestroying()) {
            out.push_back(t);
        }
    }
    return out;
}

template <typename T>
bool HasEnabled(const RectTransform* rect) {
    return rect != nullptr && !EnabledOf<T>(*rect).empty();
}

std::vector<RectTransform*> ChildRects(const RectTransform& rect) {
    std::vector<RectTransform*> out;
    for (Transform* child : rect.transform()->children()) {
        if (RectTransform* rt = RectTransform::Of(child)) {
            out.push_back(rt);
        }
    }
    return out;
}

// Children first: a group's sizes come from its children's.
template <typename Action>
void Calculate(RectTransform& rect, Action action) {
    const auto elements = EnabledOf<ILayoutElement>(rect);
    // A node with an enabled group but no element still passes the walk on to its children.
    if (elements.empty() && !HasEnabled<ILayoutGroup>(&rect)) {
        return;  // nothing here to lay out; anything deeper is its own root
    }
    for (RectTransform* child : ChildRects(rect)) {
        Calculate(*child, action);
    }
    for (ILayoutElement* e : elements) {
        action(*e);
    }
}

template <typename Action>
void Control(RectTransform& rect, Action action) {
    const auto controllers = EnabledOf<ILayoutController>(rect);
    // Placement stops at the first node without an enabled controller, whatever lies deeper.
    if (controllers.empty()) {
        return;
    }
    for (ILayoutController* c : controllers) {
        if (dynamic_cast<ILayoutSelfController*>(c) != nullptr) {
            action(*c);
        }
    }
    for (ILayoutController* c : controllers) {
        if (dynamic_cast<ILayoutSelfController*>(c) == nullptr) {
            action(*c);
        }
    }
    for (RectTransform* child : ChildRects(rect)) {
        Control(*child, action);
    }
}

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (rect == nullptr || rect->isDestroying()) {
        return;
    }
    RectTransform* root = rect;
    // Only direct parents count: with A over B over C and groups on A and B, marking C queues A;
    // without a group on B the climb ends at C, even though A has one.
    for (RectTransform* parent = root->parentRect(); HasEnabled<ILayoutGroup>(parent);
         parent = root->parentRect()) {
        root = parent;
    }
    // After a climb, root is known to hold an enabled group, so only an unmoved root needs this
    // check.
    if (root == rect && !HasEnabled<ILayoutController>(root)) {
        return;
    }
    CanvasUpdateRegistry::QueueLayoutRebuild(root);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect == nullptr) {
        return;
    }
    // Unlike marking, this does not climb: rect itself is the starting node.
    CanvasUpdateRegistry::RebuildLayoutNow(rect);
}

void LayoutRebuilder::Rebuild(RectTransform* root) {
    Calculate(*root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    Control(*root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    // Vertical input comes after horizontal placement because a height can depend on the final
    // width, as with wrapped text.
    Calculate(*root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    Control(*root, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

}  // namespace engine
