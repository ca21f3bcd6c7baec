#pragma once

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"

/// Sizes its node to the bounds of its children on the fitted axes (plus an extra), and
/// keeps the preferred size of the layout element beside it in step, so a parent layout
/// sees the fitted size.
class RectSizeFitter : public engine::Behaviour,
                       public engine::ILayoutSelfController,
                       public engine::IRectTransformListener {
    ENGINE_COMPONENT(RectSizeFitter)

public:
    bool horizontal = true;
    bool vertical = true;

    /// Fits now: the fitted axes become the children's bounds plus extraX, extraY.
    void Fitter(float extraX, float extraY);
    engine::RectTransform* cacheRectTransform() const;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }

private:
    engine::Handle<engine::LayoutElement> mLayoutElement;
};
