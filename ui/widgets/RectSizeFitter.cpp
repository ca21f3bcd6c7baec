/*
 * Measures the children and writes the result to the node and to its layout element. Enabling,
 * disabling and a change of the rect's dimensions mark the node for a layout rebuild; the layout
 * callbacks then run Fitter with no extra. Fitter can also be called directly, and handles both
 * axes in one call.
 */
#include "ui/widgets/RectSizeFitter.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutRebuilder.h"

#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(RectSizeFitter, engine::Behaviour)

void RectSizeFitter::Awake() {
    // Looked up once; without a layout element Fitter sizes just the node.
    mLayoutElement = gameObject()->GetComponent<engine::LayoutElement>();
}

engine::RectTransform* RectSizeFitter::cacheRectTransform() const {
    return engine::RectTransform::Of(gameObject());
}

void RectSizeFitter::SetDirty() {
    if (gameObject() != nullptr) {
        engine::LayoutRebuilder::MarkLayoutForRebuild(cacheRectTransform());
    }
}

void RectSizeFitter::Fitter(float extraX, float extraY) {
    engine::RectTransform* rect = cacheRectTransform();
    if (rect == nullptr) {
        return;
    }
    const bool axes[2] = {horizontal, vertical};
    const float extra[2] = {extraX, extraY};
    // The fitted axes are shrunk to nothing before measuring, because children stretched to this
    // node would otherwise report its old size back. The loop index doubles as the RectAxis value
    // and as the vector index, so horizontal must stay 0 and vertical 1.
    for (int axis = 0; axis < 2; ++axis) {
        if (axes[axis]) {
            rect->SetSizeWithCurrentAnchors(static_cast<engine::RectAxis>(axis), 0.0f);
        }
    }
    const Bounds bounds = ScreenTool::CalculateRelativeRectTransformBounds(rect->transform());
    // Read after the shrinking, so a fitted axis is compared with its shrunken size, while an axis
    // that is not fitted keeps its real one.
    const glm::vec2 current = rect->size();
    glm::vec2 fitted = current;
    for (int axis = 0; axis < 2; ++axis) {
        if (!axes[axis]) {
            continue;
        }
        // Children 120 wide with an extraX of 10 make the node 130 wide.
        fitted[axis] = bounds.size[axis] + extra[axis];
        if (fitted[axis] != current[axis]) {
            rect->SetSizeWithCurrentAnchors(static_cast<engine::RectAxis>(axis), fitted[axis]);
        }
    }
    engine::LayoutElement* element = mLayoutElement.Get();
    if (element == nullptr) {
        return;
    }
    if (horizontal && element->preferredWidth() != fitted.x) {
        element->SetPreferredWidth(fitted.x);
    }
    if (vertical && element->preferredHeight() != fitted.y) {
        element->SetPreferredHeight(fitted.y);
    }
}

void RectSizeFitter::SetLayoutHorizontal() {
    if (horizontal) {
        Fitter(0.0f, 0.0f);
    }
}

void RectSizeFitter::SetLayoutVertical() {
    if (vertical) {
        Fitter(0.0f, 0.0f);
    }
}

void RectSizeFitter::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    horizontal = reader.GetBool("horizontal", horizontal);
    vertical = reader.GetBool("vertical", vertical);
}

void RectSizeFitter::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetBool("horizontal", horizontal);
    writer.SetBool("vertical", vertical);
}
