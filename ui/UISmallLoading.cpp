/*
 * Runs a timed spinner from two values kept per client, the finish action and the time limit.
 * BeginWithAction stores them and then asks the window manager for the window; Update counts the
 * elapsed time against them and Hide calls the action.
 */
#include "ui/UISmallLoading.h"

#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"

#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UISmallLoading, UIBase)

namespace {

struct UISmallLoadingState {
    UISmallLoading::Action onFinished;
    float showTime = 25.0f;
};

UISmallLoadingState& SmallLoading() {
    return engine::StateStore::Current().Get<UISmallLoadingState>();
}

}  // namespace

UISmallLoading::Action& UISmallLoading::onFinished() {
    return SmallLoading().onFinished;
}

float& UISmallLoading::showTime() {
    return SmallLoading().showTime;
}

void UISmallLoading::BeginWithAction(Action finished, float time) {
    // Stored before the shown check, so a spinner already up obeys the new limit: with 20 seconds
    // elapsed, a time of 10 hides it at its next Update.
    onFinished() = std::move(finished);
    showTime() = time;
    if (!UIManager::IsShow(StaticType().name)) {
        UIManager::ShowAsync<UISmallLoading>();
    }
}

void UISmallLoading::Begin() {
    BeginWithAction({}, 25.0f);
}

void UISmallLoading::End() {
    UIManager::Hide(StaticType().name);
}

void UISmallLoading::Reset() {
    m_elapsedTime = 0.0f;
    if (cacheCanvasGroup != nullptr) {
        cacheCanvasGroup->SetAlpha(0.0f);
    }
}

void UISmallLoading::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    m_elapsedTime += dt;
    if (cacheCanvasGroup != nullptr) {
        cacheCanvasGroup->SetAlpha(m_elapsedTime < DelayShowTime ? 0.0f : 1.0f);
    }
    if (m_elapsedTime > showTime()) {
        // Hide may run the finish action, so nothing more is done to the spinner in this frame.
        Hide();
        return;
    }
    if (engine::Transform* spinner = m_rotateTarget.Get()) {
        spinner->Rotate({0.0f, 0.0f, RotateSpeed * dt});
    }
}

void UISmallLoading::Hide() {
    // The base hide comes before the action, so it cannot undo a window the action shows again.
    UIBase::Hide();
    // A copy: the action may set the next one.
    if (const Action finished = onFinished()) {
        finished();
    }
}

void UISmallLoading::ReadFields(const engine::TemplateReader& reader) {
    UIBase::ReadFields(reader);
    m_rotateTarget = reader.GetComponent<engine::Transform>("rotateTarget");
}

void UISmallLoading::WriteFields(engine::TemplateWriter& writer) const {
    UIBase::WriteFields(writer);
    writer.SetComponent("rotateTarget", m_rotateTarget.Get());
}

engine::Transform* UISmallLoading::rotateTarget() const {
    return m_rotateTarget.Get();
}
