#pragma once

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "engine/ui/EventInterfaces.h"

#include "ui/widgets/TweenGroup.h"
#include "ui/widgets/UITrigger.h"

/// Plays the tweens of one group under a target node when its control is clicked (or on
/// TriggerPlay): forward, backward, or each the other way from where it goes.
class PlayTween : public engine::Behaviour, public engine::IPointerClickHandler {
    ENGINE_COMPONENT(PlayTween)

public:
    engine::Handle<engine::Transform> target;
    UITweenDirection playDirection = UITweenDirection::Forward;
    UITrigger trigger = UITrigger::OnPointerClick;
    int group = 0;

    /// Finds or adds a PlayTween on object, aims it at the object's own node with that
    /// group and direction, and plays. nullptr for no object.
    static PlayTween* Begin(engine::GameObject* object, UITweenDirection direction, int group);

    /// Plays when trigger is this component's trigger.
    void TriggerPlay(UITrigger fired);
    void Play();
    /// Every tween of the group forward when forward is true, else backward.
    void PlayDirection(bool forward);

    void OnPointerClick(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    template <typename F>
    void ForEachTween(F&& play);

    TweenGroup m_tweens;
};
