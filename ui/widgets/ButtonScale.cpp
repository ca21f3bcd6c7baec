/*
 * Tweens the target node down to a smaller scale on a press and back to its resting scale,
 * mOirScale, on release, then decides whether that release was a click. The resting scale is read
 * once, before the first tween, because both the way back and the hit test depend on it.
 * OnPointerDown sets mAlreadyDown and OnPointerUp uses it up, so a release without a press reports
 * nothing. Disabling ends the tween, puts the resting scale back at once and forgets the press.
 */
#include "ui/widgets/ButtonScale.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

#include "ui/UISound.h"
#include "ui/widgets/UnshrunkRect.h"

ENGINE_DEFINE_COMPONENT(ButtonScale, engine::Behaviour)

engine::RectTransform* ButtonScale::Target() {
    if (tweenTarget.Get() == nullptr) {
        tweenTarget = engine::RectTransform::Of(gameObject());
    }
    return tweenTarget.Get();
}

void ButtonScale::TakeOwnScale() {
    // Start, a press or a release may come first, and the first one takes the scale. Taking it
    // again later could record a half-shrunk node as its full size.
    if (engine::RectTransform* target = Target(); target != nullptr && !mStarted) {
        mStarted = true;
        mOirScale = target->transform()->localScale();
    }
}

void ButtonScale::Start() {
    TakeOwnScale();
}

void ButtonScale::ScaleTo(const glm::vec3& scale) {
    engine::RectTransform* target = Target();
    if (target == nullptr) {
        return;
    }
    engine::TweenScale* tween = mTween.Get();
    // At the right size with no tween running there is nothing to do. A running tween still has to
    // be replaced, as it would carry the node away from this scale.
    if (target->transform()->localScale() == scale && (tween == nullptr || !tween->enabled())) {
        return;
    }
    mTween = engine::Tweener::Begin<engine::TweenScale>(target->gameObject(), duration,
                                                        [&](engine::TweenScale& t) {
                                                            // Starting from the present value lets a release
                                                            // halfway through the shrink grow back from there
                                                            // without a jump.
                                                            t.from = t.value();
                                                            t.to = scale;
                                                            t.SetMethod(method);
                                                        });
}

void ButtonScale::OnPointerDown(engine::PointerEventData& /*eventData*/) {
    TakeOwnScale();
    ScaleTo(down);
    mAlreadyDown = true;
}

void ButtonScale::OnPointerUp(engine::PointerEventData& eventData) {
    TakeOwnScale();
    ScaleTo(mOirScale);
    // The flag is cleared before the early return below, so a release that is no click cannot
    // leave a press behind for the next one.
    const bool began = mAlreadyDown;
    mAlreadyDown = false;
    // The node is still shrunk here, so the test is given the resting scale: at 0.85 a button 100
    // wide shows only 85, yet a release near its full edge must count.
    if (!began || !onClick || eventData.dragging ||
        !UnshrunkRectContains(Target(), mOirScale.x, eventData.position)) {
        return;
    }
    if (!m_audioClip.empty()) {
        UISound::PlayUISE(m_audioClip);
    }
    onClick(gameObject());
}

void ButtonScale::OnDisable() {
    // Before mStarted is set, mOirScale holds only its default of 1 and would overwrite the node's
    // own scale.
    if (engine::RectTransform* target = Target(); target != nullptr && mStarted) {
        if (engine::TweenScale* tween = mTween.Get()) {
            tween->SetEnabled(false);
        }
        target->transform()->SetLocalScale(mOirScale);
    }
    mAlreadyDown = false;
}

void ButtonScale::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    // Without the key the present target stays, as the other fields keep their present values.
    if (reader.Has("tweenTarget")) {
        tweenTarget = reader.GetComponent<engine::RectTransform>("tweenTarget");
    }
    down = reader.GetVec3("down", down);
    duration = reader.GetFloat("duration", duration);
    method = reader.GetInt("method", method);
    m_audioClip = reader.GetString("m_audioClip", m_audioClip);
}

void ButtonScale::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetComponent("tweenTarget", tweenTarget.Get());
    writer.SetVec3("down", down);
    writer.SetFloat("duration", duration);
    writer.SetInt("method", method);
    writer.SetString("m_audioClip", m_audioClip);
}
