#pragma once

#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Handle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "ui/FloatText.h"
#include "ui/UIHeadInfo.h"
#include "util/BetterList.h"
#include "util/MonoSingleton.h"
#include "util/ObjectPool.h"

namespace engine {
class Font;
class GameObject;
class Transform;
}  // namespace engine

/// The short-lived texts that float over the game (fight numbers, rising tips) on canvases
/// of its own, and the pools of speech bubbles and head-info panels that units borrow. A
/// text is taken from a pool, moved, scaled and faded every frame on the client's real
/// time until its time is up, then parked back in the pool. At most maxPoolSize texts are
/// in flight; a new one beyond that reuses the oldest. Main thread.
///
/// Template fields: floatTextTemplate, talkTemplate, headInfoTemplate (objects copied for
/// each pooled item, kept inactive in the manager's template) and the five canvases
/// canvasTop, canvasTalk, canvasNum, canvasHeadInfo, canvasFight. A canvas the template
/// does not give is made in code; a missing item template is an error line when an item
/// is asked for.
class UIFloatManager : public MonoSingleton<UIFloatManager> {
    ENGINE_COMPONENT(UIFloatManager)

public:
    /// Where a parked item waits, out of every view.
    static constexpr float kParked = 99999.0f;
    /// Fight numbers and tips.
    static constexpr int kEaseLinear = 21;
    static constexpr int kEaseOutElastic = 30;

    // Class-wide settings, the client's own.
    /// Spare objects per pool and texts in flight; read once, when the manager is created.
    /// 0 or less shows no floating text.
    static int maxPoolSize();
    static void SetMaxPoolSize(int size);
    static const std::shared_ptr<engine::Font>& redFightFont();
    static void SetRedFightFont(std::shared_ptr<engine::Font> font);
    static const std::shared_ptr<engine::Font>& greenFightFont();
    static void SetGreenFightFont(std::shared_ptr<engine::Font> font);
    /// The layout nodes of the top, head-info and fight canvases, once a manager exists.
    static engine::RectTransform* transCanvasTop();
    static engine::RectTransform* transCanvasHeadInfo();
    static engine::RectTransform* transCanvasFight();

    // The script-visible operations; they make the manager on first use (once the
    // application is ready) and give nullptr when there is none.
    static std::shared_ptr<FloatText> NewRedFightNum(const std::string& strText, glm::vec2 vPos,
                                                     float scaleLevel, int group);
    static std::shared_ptr<FloatText> NewGreenFightNum(const std::string& strText, glm::vec2 vPos,
                                                       float scaleLevel, int group);
    static std::shared_ptr<FloatText> NewFightNum(const std::string& strText, glm::vec2 vPos,
                                                  std::shared_ptr<engine::Font> font,
                                                  float scaleLevel, int group);
    /// Rises from a fifth of the screen's height above its centre; tips stack.
    static std::shared_ptr<FloatText> NewTopTip(const std::string& strText, int size);
    /// A speech-bubble node under the talk canvas.
    static engine::RectTransform* NewTalk();
    /// Gives a bubble back (parked, or destroyed when the pool is full); nothing when no
    /// manager exists.
    static void PoolTalk(engine::RectTransform* talkTrans);
    static void SetCanvasEnable(bool top, bool talk, bool num, bool headInfo, bool fight);

    /// old, or a panel from the pool when old is none, with its name part under the fight
    /// canvas (fightMode) or back under the panel's root, at its origin and scale 1. A name
    /// part already where the mode puts it is left as it is. nullptr without a manager
    /// (old then comes back) or a head-info template.
    static UIHeadInfo* NewHeadInfo(UIHeadInfo* old, bool fightMode);
    /// Brings the name part back and gives the panel to the pool (parked, or destroyed when
    /// the pool is full); nothing when no manager exists.
    static void PoolHeadInfo(UIHeadInfo* headInfo);

    /// A text on ownerCanvas at vPos. Fade times are seconds; easing types as in
    /// engine::Easing (-1 none). size and fontStyle apply only with the default font (none
    /// given); a size of 0 or less keeps the label's. nullptr (with an error line) when
    /// there is no template or no canvas.
    std::shared_ptr<FloatText> NewFloatText(const std::string& strText, int size,
                                            engine::Transform* ownerCanvas, glm::vec2 vPos,
                                            glm::vec2 vSpeed, float fFadeInTime, float fFixedTime,
                                            float fFadeOutTime, int sameGroup,
                                            engine::Text::FontStyle fontStyle, int xEaseType,
                                            int yEaseType, int sEaseType, bool shadow, bool outline,
                                            std::shared_ptr<engine::Font> font, float scaleLevel);
    /// Moves, fades and scales every text in flight to real time now; texts whose time is
    /// up go back to their pool. Update runs it with the client's clock.
    void Step(float now);

    engine::Canvas* canvasTop() const { return m_canvasTop.Get(); }
    engine::Canvas* canvasTalk() const { return m_canvasTalk.Get(); }
    engine::Canvas* canvasNum() const { return m_canvasNum.Get(); }
    engine::Canvas* canvasHeadInfo() const { return m_canvasHeadInfo.Get(); }
    engine::Canvas* canvasFight() const { return m_canvasFight.Get(); }
    /// In flight, oldest first.
    const BetterList<std::shared_ptr<FloatText>>& floatTexts() const { return m_listFloatText; }
    const ObjectPool<std::shared_ptr<FloatText>>* floatTextPool() const {
        return m_poolFloatText.get();
    }
    const ObjectPool<engine::Handle<engine::RectTransform>>* talkPool() const {
        return m_poolTalk.get();
    }
    const ObjectPool<engine::Handle<UIHeadInfo>>* headInfoPool() const {
        return m_poolHeadInfo.get();
    }
    /// The largest number of texts in flight (maxPoolSize when the manager was made).
    int inFlightLimit() const { return m_inFlightLimit; }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    static UIFloatManager* Instance(const char* operation);
    engine::Canvas* EnsureCanvas(engine::Handle<engine::Canvas>& canvas, const char* name,
                                 int layer, int sortingOrder);
    void SetUpCanvases();
    std::shared_ptr<FloatText> TakeFloatText();
    std::shared_ptr<FloatText> MakeFloatText();
    engine::Handle<engine::RectTransform> MakeTalk();
    engine::Handle<UIHeadInfo> MakeHeadInfo();
    std::unique_ptr<ObjectPool<engine::Handle<UIHeadInfo>>> MakeHeadInfoPool();
    void PushGroupUp(const FloatText& newest);

    engine::Handle<engine::GameObject> m_floatTextTemplate;
    engine::Handle<engine::GameObject> m_talkTemplate;
    engine::Handle<engine::GameObject> m_headInfoTemplate;
    engine::Handle<engine::Canvas> m_canvasTop;
    engine::Handle<engine::Canvas> m_canvasTalk;
    engine::Handle<engine::Canvas> m_canvasNum;
    engine::Handle<engine::Canvas> m_canvasHeadInfo;
    engine::Handle<engine::Canvas> m_canvasFight;
    BetterList<std::shared_ptr<FloatText>> m_listFloatText;
    std::unique_ptr<ObjectPool<std::shared_ptr<FloatText>>> m_poolFloatText;
    std::unique_ptr<ObjectPool<engine::Handle<engine::RectTransform>>> m_poolTalk;
    std::unique_ptr<ObjectPool<engine::Handle<UIHeadInfo>>> m_poolHeadInfo;
    int m_inFlightLimit = 0;
    bool m_canvasesSetUp = false;
};
