/*
 * Turns two touches into a scale, and the scale into the content's size and place and the
 * wrapper's scale. Start records the unscaled size and place, which ApplyScale multiplies afresh
 * each time, so repeated calls do not add up. Update starts a pinch, follows it, and hands over to
 * BeginSettle and Settle when fewer than two fingers remain. Without a content node Start leaves
 * m_started false, and Update then does nothing.
 */
#include "ui/widgets/PinchZoom.h"

#include <algorithm>
#include <vector>

#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(PinchZoom, engine::Behaviour)

namespace {

// Limits a script may set the wrong way round: the lower one wins, never undefined.
float Clamp(float value, float lo, float hi) {
    // The outer max decides when the limits cross: with lo 3 and hi 2 every value comes out as 3.
    return std::max(lo, std::min(value, hi));
}

// Two fingers closer than this have no distance to measure a pinch by.
constexpr float kMinFingerDistance = 1.0f;

}  // namespace

void PinchZoom::Start() {
    engine::RectTransform* content = contentRect.Get();
    if (content == nullptr) {
        return;
    }
    if (const engine::RectTransform* target = targetObject.Get()) {
        defauldCellSize = target->size();
    }
    m_started = true;
    if (scale != 0.0f) {
        // Dividing by the scale gives the place at scale 1: a local position of (40, 10) at scale
        // 2 is kept as (20, 5), and scale 3 then puts the content at (60, 15).
        center = content->transform()->localPosition() / scale;
    }
    ApplyScale();
    content->SetAnchoredPosition(content->anchoredPosition() * scale);
    // The limits during a pinch, worked out once here: with the defaults they are 0.5 * 0.8 = 0.4
    // and 20 * 1.2 = 24.
    minScaleRange = minScale * (1.0f - elasticity);
    maxScaleRange = maxScale * (1.0f + elasticity);
}

void PinchZoom::OnEnable() {
    scale = 1.0f;
    // Before the start there is no size or centre yet to scale.
    if (m_started) {
        ApplyScale();
    }
}

void PinchZoom::ApplyScale() {
    if (engine::RectTransform* content = contentRect.Get()) {
        const glm::vec2 size = defauldCellSize * scale;
        content->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, size.x);
        content->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, size.y);
        content->transform()->SetLocalPosition(center * scale);
    }
    if (engine::RectTransform* node = wrapper.Get()) {
        node->transform()->SetLocalScale({scale, scale, 1.0f});
    }
}

void PinchZoom::Update() {
    if (!m_started) {
        return;
    }
    std::vector<glm::vec2> down;
    for (const engine::Touch& touch : engine::Input::touches()) {
        if (touch.phase != engine::TouchPhase::Ended &&
            touch.phase != engine::TouchPhase::Canceled) {
            down.push_back(touch.position);
        }
    }
    // A pinch starts with exactly two fingers down; once running it goes on with more, measured
    // between the first two listed.
    if (!isPinch && down.size() == 2) {
        const float distance = glm::distance(down[0], down[1]);
        // Fingers on one point, or a scale of nothing, give no distance to divide by:
        // the pinch starts once they are apart.
        if (distance >= kMinFingerDistance && scale > 0.0f) {
            isPinch = true;
            // A new pinch takes over from a return still under way, starting at the scale reached
            // so far.
            m_settling = false;
            center = contentRect.Get() != nullptr
                         ? contentRect->transform()->localPosition() / scale
                         : center;
            // The finger distance that would mean scale 1: 200 apart at scale 2 gives 100, so
            // spreading to 300 gives scale 3. The scale therefore does not jump when a pinch
            // begins.
            max_distance = distance / scale;
        }
    }
    if (isPinch) {
        if (down.size() >= 2) {
            scale =
                Clamp(glm::distance(down[0], down[1]) / max_distance, minScaleRange, maxScaleRange);
            ApplyScale();
        } else {
            isPinch = false;
            BeginSettle();
        }
        return;
    }
    if (m_settling) {
        Settle();
    }
}

void PinchZoom::BeginSettle() {
    const float target = Clamp(scale, minScale, maxScale);
    if (scale == target) {
        return;
    }
    // No duration means an immediate jump, which also keeps Settle from dividing by zero.
    if (TweenSecond <= 0.0f) {
        scale = target;
        ApplyScale();
        return;
    }
    m_settling = true;
    m_settleFrom = scale;
    m_settleTo = target;
    m_settleElapsed = 0.0f;
}

void PinchZoom::Settle() {
    const float dt = engine::Time::deltaTime();
    // Each frame takes its share of the whole way: from 24 to 20 over 0.2 seconds, a frame of 0.05
    // seconds takes off 1.
    scale -= (m_settleFrom - m_settleTo) * dt / TweenSecond;
    m_settleElapsed += dt;
    ApplyScale();
    if (m_settleElapsed >= TweenSecond) {
        m_settling = false;
    }
}

void PinchZoom::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    if (reader.Has("contentRect")) {
        contentRect = reader.GetComponent<engine::RectTransform>("contentRect");
    }
    if (reader.Has("wrapper")) {
        wrapper = reader.GetComponent<engine::RectTransform>("wrapper");
    }
    if (reader.Has("targetObject")) {
        targetObject = reader.GetComponent<engine::RectTransform>("targetObject");
    }
    minScale = reader.GetFloat("minScale", minScale);
    maxScale = reader.GetFloat("maxScale", maxScale);
    elasticity = reader.GetFloat("elasticity", elasticity);
    scale = reader.GetFloat("scale", scale);
    TweenSecond = reader.GetFloat("TweenSecond", TweenSecond);
}

void PinchZoom::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetComponent("contentRect", contentRect.Get());
    writer.SetComponent("wrapper", wrapper.Get());
    writer.SetComponent("targetObject", targetObject.Get());
    writer.SetFloat("minScale", minScale);
    writer.SetFloat("maxScale", maxScale);
    writer.SetFloat("elasticity", elasticity);
    writer.SetFloat("scale", scale);
    writer.SetFloat("TweenSecond", TweenSecond);
}
