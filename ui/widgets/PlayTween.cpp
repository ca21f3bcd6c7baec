/*
 * Passes a click, a trigger from a script or a direct call on to every tween of one group. Clicks
 * go through TriggerPlay, which compares triggers before it calls Play, while Play and
 * PlayDirection start the tweens without that test. All of them reach the tweens through
 * ForEachTween, which picks the node to search from.
 */
#include "ui/widgets/PlayTween.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(PlayTween, engine::Behaviour)

PlayTween* PlayTween::Begin(engine::GameObject* object, UITweenDirection direction, int group) {
    if (object == nullptr) {
        return nullptr;
    }
    // A component already on the object is reused, so a second call overwrites its group, target
    // and direction instead of adding another player.
    PlayTween* play = object->GetComponent<PlayTween>();
    if (play == nullptr) {
        play = object->AddComponent<PlayTween>();
    }
    if (play == nullptr) {
        return nullptr;
    }
    play->group = group;
    play->target = object->transform();
    play->playDirection = direction;
    play->Play();
    return play;
}

template <typename F>
void PlayTween::ForEachTween(F&& play) {
    // With no target set, or one that is gone, the search starts at this component's own node.
    m_tweens.ForEach(target.Get() != nullptr ? target.Get() : transform(), group, play);
}

void PlayTween::TriggerPlay(UITrigger fired) {
    if (fired == trigger) {
        Play();
    }
}

void PlayTween::Play() {
    // Copied first, so a tween callback that changes playDirection cannot split the group between
    // two directions.
    const UITweenDirection direction = playDirection;
    ForEachTween([direction](engine::Tweener& tween) {
        if (direction == UITweenDirection::Forward) {
            tween.PlayForward();
        } else if (direction == UITweenDirection::Toggle) {
            tween.Toggle();
        } else {
            tween.PlayReverse();
        }
    });
}

// Leaves playDirection unread and unchanged, so a later Play still goes the configured way.
void PlayTween::PlayDirection(bool forward) {
    ForEachTween([forward](engine::Tweener& tween) { tween.Play(forward); });
}

void PlayTween::OnPointerClick(engine::PointerEventData& /*eventData*/) {
    if (isActiveAndEnabled()) {
        TriggerPlay(UITrigger::OnPointerClick);
    }
}

void PlayTween::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    if (engine::GameObject* node = reader.GetObject("target")) {
        target = node->transform();
    }
    const int direction = reader.GetInt("playDirection", static_cast<int>(playDirection));
    // The sign alone decides: 5 reads as Forward, 0 as Toggle and -3 as Reverse.
    playDirection = direction > 0
                        ? UITweenDirection::Forward
                        : (direction == 0 ? UITweenDirection::Toggle : UITweenDirection::Reverse);
    trigger = TriggerFromInt(reader.GetInt("trigger", static_cast<int>(trigger)));
    group = reader.GetInt("group", group);
}

void PlayTween::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetObject("target", target.Get() != nullptr ? target->gameObject() : nullptr);
    writer.SetInt("playDirection", static_cast<int>(playDirection));
    writer.SetInt("trigger", static_cast<int>(trigger));
    writer.SetInt("group", group);
}
