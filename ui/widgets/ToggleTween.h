#pragma once

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Toggle.h"

#include "ui/widgets/TweenGroup.h"

/// Plays the tweens of one group under a target node forward while its toggle is on and
/// backward while it is off, starting from the toggle's state when first enabled.
class ToggleTween : public engine::Behaviour {
    ENGINE_COMPONENT(ToggleTween)

public:
    /// The component's own node when unset.
    engine::Handle<engine::Transform> target;
    int group = 0;

    void DoToggle(bool state);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    TweenGroup m_tweens;
    engine::Handle<engine::Toggle> m_toggle;
    int m_listener = -1;
};
