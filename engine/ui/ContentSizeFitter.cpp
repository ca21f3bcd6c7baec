/*
 * Resizes a rectangle to its minimum or preferred layout size, separately for each axis. A new
 * mode, enabling, disabling or changed dimensions only mark the layout through SetDirty; the
 * resizing itself happens in Fit, reached through the layout controller calls.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"

namespace engine {
namespace {

// Only 0 to 2 are valid modes; a stored 7 yields the fallback, which for ReadFields is the current
// mode.
ContentSizeFitter::FitMode ModeOf(int value, ContentSizeFitter::FitMode fallback) {
    return value >= 0 && value <= 2 ? static_cast<ContentSizeFitter::FitMode>(value) : fallback;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(ContentSizeFitter, Behaviour)

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
    if (mode != m_horizontalFit) {
        m_horizontalFit = mode;
        SetDirty();
    }
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
    if (mode != m_verticalFit) {
        m_verticalFit = mode;
        SetDirty();
    }
}

void ContentSizeFitter::SetDirty() {
    // A fitter without an object has no rectangle to mark.
    if (gameObject() != nullptr) {
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(gameObject()));
    }
}

void ContentSizeFitter::Fit(int axis) {
    const FitMode mode = axis == 0 ? m_horizontalFit : m_verticalFit;
    RectTransform* rt = RectTransform::Of(gameObject());
    if (mode == FitMode::Unconstrained || rt == nullptr) {
        return;
    }
    const float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis)
                                                : LayoutUtility::GetPreferredSize(rt, axis);
    // The cast relies on RectAxis numbering the horizontal axis 0 and the vertical 1, as Fit does.
    rt->SetSizeWithCurrentAnchors(static_cast<RectAxis>(axis), size);
}

void ContentSizeFitter::ReadFields(const TemplateReader& reader) {
    m_horizontalFit =
        ModeOf(reader.GetInt("horizontalFit", static_cast<int>(m_horizontalFit)), m_horizontalFit);
    m_verticalFit =
        ModeOf(reader.GetInt("verticalFit", static_cast<int>(m_verticalFit)), m_verticalFit);
}

void ContentSizeFitter::WriteFields(TemplateWriter& writer) const {
    writer.SetInt("horizontalFit", static_cast<int>(m_horizontalFit));
    writer.SetInt("verticalFit", static_cast<int>(m_verticalFit));
}

}  // namespace engine
