#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/tween/TweenScale.h"

/// A button that shrinks while pressed and grows back on release, and reports a click
/// (after its click sound) only when a press that began on it is released over its full
/// size without dragging.
class ButtonScale : public engine::Behaviour,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
    ENGINE_COMPONENT(ButtonScale)

public:
    using ClickCallback = engine::Delegate<void(engine::GameObject* go)>;

    /// The component's own node when unset.
    engine::Handle<engine::RectTransform> tweenTarget;
    glm::vec3 down{0.85f, 0.85f, 0.85f};
    float duration = 0.2f;
    /// Ease-out-back.
    int method = 27;
    /// The click sound's name; none when empty.
    std::string m_audioClip;
    ClickCallback onClick;

    bool alreadyDown() const { return mAlreadyDown; }
    const glm::vec3& oirScale() const { return mOirScale; }

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void OnDisable() override;

private:
    engine::RectTransform* Target();
    void TakeOwnScale();
    void ScaleTo(const glm::vec3& scale);

    bool mAlreadyDown = false;
    bool mStarted = false;
    glm::vec3 mOirScale{1.0f};
    engine::Handle<engine::TweenScale> mTween;
};
