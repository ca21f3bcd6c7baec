#pragma once

#include "engine/ui/tween/Tweener.h"

namespace engine {

/// Tweens an alpha from `from` to `to` (0 to 1): the canvas group on its object when
/// there is one (a whole window or panel), else the graphic on its object.
class TweenAlpha : public Tweener {
    ENGINE_COMPONENT(TweenAlpha)

public:
    float from = 1.0f;
    float to = 1.0f;

    /// The target's alpha; 0 without a target.
    float value() const;
    void SetValue(float alpha);

    /// From the current alpha to `alpha` over duration seconds (see Tweener::Begin).
    static TweenAlpha* Begin(GameObject* object, float duration, float alpha);

    void SetStartToCurrentValue() override { from = value(); }
    void SetEndToCurrentValue() override { to = value(); }
    void SetCurrentValueToStart() override { SetValue(from); }
    void SetCurrentValueToEnd() override { SetValue(to); }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

}  // namespace engine
