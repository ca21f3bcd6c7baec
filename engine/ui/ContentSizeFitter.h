#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"

namespace engine {

/// Sizes its own rectangle to the layout size of its content (the layout elements on its
/// object: a text, a layout group), per axis, keeping anchors and pivot.
class ContentSizeFitter : public Behaviour,
                          public ILayoutSelfController,
                          public IRectTransformListener {
    ENGINE_COMPONENT(ContentSizeFitter)

public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    FitMode horizontalFit() const { return m_horizontalFit; }
    void SetHorizontalFit(FitMode mode);
    FitMode verticalFit() const { return m_verticalFit; }
    void SetVerticalFit(FitMode mode);

    void SetLayoutHorizontal() override { Fit(0); }
    void SetLayoutVertical() override { Fit(1); }
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }

private:
    void Fit(int axis);

    FitMode m_horizontalFit = FitMode::Unconstrained;
    FitMode m_verticalFit = FitMode::Unconstrained;
};

}  // namespace engine
