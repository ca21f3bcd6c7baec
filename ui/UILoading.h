#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/routine/Routine.h"

#include "ui/ProgressProcessor.h"
#include "ui/UIBase.h"
#include "util/WaitForSignal.h"

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
class Transform;
}  // namespace engine

/// The full-screen loading screen, named "UILoading": a background, a tip and a progress
/// bar fed by weighted stages of asynchronous work, or a two-bar view (current item and
/// total), with a sweep on the bar. Driven through the static operations, which (but for
/// IsShowStatic) act on the one screen and need it to exist. Bars ease on real time.
/// Main thread only.
class UILoading : public UIBase {
    ENGINE_COMPONENT(UILoading)

public:
    using Processor = ProgressProcessor::Processor;

    // Request fields, the current client's; ResetInput gives them these values.
    /// Written to the tip when the screen is shown or reset.
    static std::string& inputTip();
    /// The next Reset empties the bars (and clears this). Initially true.
    static bool& inputResetProcess();
    /// Seconds; kept for scripts, not read here. Initially 10.
    static float& inputRandomTipGap();

    static UILoading* instance();

    static void ResetInput();
    /// Begins a stage that maps its own 0 to 1 onto startProgress .. startProgress +
    /// startWeight of the bar; shows the screen (or resets it when shown).
    static void StartProcessor(float startProgress, float startWeight);
    /// The stage moves from the previous weight towards subWeight (cumulative, within
    /// the stage) as processer's progress goes from 0 to 1. Shows the single-bar view.
    static void SetProcessor(const Processor& processer, float subWeight);
    /// Shows the two-bar view: the current bar follows currentProcessor, the total bar
    /// totalProgress + progress × currentWeight.
    static void SetSubProcessor(const Processor& currentProcessor, float totalProgress,
                                float currentWeight, std::string_view currentTip,
                                std::string_view totalTip);
    static std::shared_ptr<WaitForSignal> SetBackground(std::string_view atlasName,
                                                        std::string_view spriteName);
    static void SetTip(std::string_view tip);
    /// Completes the bar, then hides the screen delayHide game seconds after the bar has
    /// reached 95 %. The done signal at once when the screen is not shown.
    static std::shared_ptr<WaitForSignal> WaitForEndAsync(float delayHide);
    /// From then on the manager's bulk operations neither hide nor destroy the screen.
    static void MakeAloneFromManager();
    /// The screen exists and is shown.
    static bool IsShowStatic();
    static void ResetProcessor();
    /// duration > 0: the sweep runs, first over duration seconds, then over random 0.2 to
    /// 1 s sweeps; 0: it stands at full length; -1: the sweep panel is hidden. Returns the
    /// sweep object.
    static engine::GameObject* ShowBarAnimation(float duration);

    void Show() override;
    void Reset() override;
    void Hide() override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

    // The screen's parts and state, for tests and tools.
    engine::RectTransform* barMain() const;
    engine::RectTransform* barSubCurrent() const;
    engine::RectTransform* barSubTotal() const;
    engine::Text* textTip() const;
    engine::Text* textSubCurrent() const;
    engine::Text* textSubTotal() const;
    engine::Transform* effectRun() const;
    engine::GameObject* groupMain() const;
    engine::GameObject* groupSub() const;
    engine::RectTransform* groupMainRect() const;
    engine::GameObject* panelBarAnimation() const;
    engine::GameObject* barAnimation() const;
    float curSimulateProgress() const { return m_curSimulateProgress; }
    /// The bar's target this frame, before the never-back rule.
    float target() const;
    const std::shared_ptr<WaitForSignal>& signal() const { return m_signal; }

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    static UILoading* Require(const char* operation);
    void Step();
    void StepMain();
    void StepSub();
    void PlaceEffect(bool force);
    engine::GameObject* BarAnimation(float duration);
    void WriteTip(std::string_view tip);
    engine::Routine EndRoutine(float delayHide);

    engine::Handle<engine::Image> m_background;
    engine::Handle<engine::GameObject> m_groupMain;
    engine::Handle<engine::RectTransform> m_groupMainRect;
    engine::Handle<engine::RectTransform> m_barMain;
    engine::Handle<engine::Text> m_textTip;
    engine::Handle<engine::Transform> m_effectRun;
    ProgressProcessor m_mainProcessor;
    float m_startProgress = 0.0f;
    float m_startWeight = 0.0f;
    float m_prevWeight = 0.0f;
    float m_curWeight = 0.0f;
    float m_curSimulateProgress = 0.0f;
    engine::Handle<engine::GameObject> m_groupSub;
    engine::Handle<engine::RectTransform> m_barSubCurrent;
    engine::Handle<engine::RectTransform> m_barSubTotal;
    engine::Handle<engine::Text> m_textSubCurrent;
    engine::Handle<engine::Text> m_textSubTotal;
    engine::Handle<engine::GameObject> m_panelBarAnimation;
    engine::Handle<engine::GameObject> m_barAnimation;
    ProgressProcessor m_subProcessor;
    float m_subStartProgress = 0.0f;
    float m_subCurWeight = 0.0f;
    glm::vec3 m_groupMainPosition{0.0f, 330.0f, 0.0f};
    glm::vec3 m_groupMainWithSubPosition{0.0f, 340.0f, 0.0f};
    /// Done while hidden.
    std::shared_ptr<WaitForSignal> m_signal = [] {
        auto signal = std::make_shared<WaitForSignal>();
        signal->SetIsDone(true);
        return signal;
    }();

    // What the trace last said, so that it writes changes only.
    float m_tracedTarget = -1.0f;
    float m_tracedSubCurrent = -1.0f;
    float m_tracedSubTotal = -1.0f;
};
