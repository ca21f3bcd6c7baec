#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"

#include "ui/UIBase.h"
#include "util/WaitForSignal.h"

namespace engine {
class Button;
class CanvasGroup;
class RectTransform;
class Text;
class Toggle;
class VerticalLayoutGroup;
}  // namespace engine

/// The one modal message box of a client, named "UIMsgbox". A request fills the static
/// request fields (ResetInput first) and shows the window with UIManager::ShowAsync; the
/// window reads the fields each time it is shown. The answer comes through callbackFun, clickSignal
/// or clickRet. Main thread only.
class UIMsgbox : public UIBase {
    ENGINE_COMPONENT(UIMsgbox)

public:
    enum class Style { Tip = 0, TipOK = 1, TipCancel = 2, ChooseOK = 3, ChooseCancel = 4 };
    static const char* StyleName(Style style);

    /// bOK: true for OK, false for Cancel.
    using MsgboxCallback = engine::Delegate<void(bool bOK, const std::any& callbackParam)>;

    static constexpr const char* kDefaultTitle = "提 示";
    static constexpr const char* kDefaultOK = "确 定";
    static constexpr const char* kDefaultCancel = "取 消";

    // Request fields, the current client's: static accessors of the fields' names (scripts
    // see static properties); ResetInput gives them these values.
    static Style& style();  ///< Tip
    /// With Tip and a countdown, every "{0}" in it is replaced by the seconds left.
    static std::string& strContent();
    /// Seconds from startTime after which a button presses itself; 0 or less (-1): none.
    static float& countdown();
    static MsgboxCallback& callbackFun();
    static std::any& callbackParam();
    static std::string& strBtnOK();      ///< kDefaultOK
    static std::string& strBtnCancel();  ///< kDefaultCancel
    /// Invisible and inert while the loading screen is shown (true).
    static bool& hideWhenLoading();
    static bool& contentLeft();     ///< false
    static int& contentFontSize();  ///< 24
    /// Hide on the frame after a press instead of at once (false).
    static bool& delayHide();
    static bool& showMask();  ///< true
    /// The mask lets pointer input through (false).
    static bool& maskClickIgnore();
    /// The mask is interactable (its control comes from the template; false).
    static bool& maskClickClose();
    static std::string& strTitle();  ///< kDefaultTitle
    static bool& needTweenAni();     ///< true
    /// Non-empty: the not-again toggle is shown and its choice remembered under this key.
    static std::string& withNotShowKey();
    /// Remember the choice on Cancel instead of on OK (false).
    static bool& withNotShowCancel();
    /// A free tag for scripts; only cleared here.
    static std::string& owner();
    /// One signal per client, made not done by ResetInput and done by every press.
    static const std::shared_ptr<WaitForSignal>& clickSignal();
    static bool& clickRet();
    /// Real seconds since start-up at the last ResetInput: the countdown's start. Not
    /// script-visible, so that a script cannot move a running countdown.
    static float& startTime();

    /// The remembered not-again choices, for the whole run of the client.
    static std::unordered_map<std::string, bool>& dictNotShow();

    static void ResetInput();
    static void ShowTip(std::string_view content, std::string_view title = kDefaultTitle);
    static void ShowTipCallback(std::string_view content, MsgboxCallback callback, std::any param,
                                std::string_view title = kDefaultTitle);
    static void ShowTipCountDown(std::string_view content, MsgboxCallback callback, std::any param,
                                 float countDown, std::string_view title = kDefaultTitle);
    static void ShowChoose(std::string_view content, MsgboxCallback callback, std::any param,
                           std::string_view title = kDefaultTitle);
    static void ShowChooseCountDown(std::string_view content, MsgboxCallback callback,
                                    std::any param, float countDown,
                                    std::string_view title = kDefaultTitle);
    /// As ShowChoose with the not-again key, unless the key's remembered choice is true:
    /// then no request is made and the callback runs at once with bOK true. With no box on
    /// screen, clickSignal also completes with clickRet true; a box on screen is left as it is.
    static void ShowChooseWithNotShow(std::string_view content, MsgboxCallback callback,
                                      std::any param, std::string_view title = kDefaultTitle,
                                      std::string_view key = {});
    /// false only when the key's remembered choice is true.
    static bool IsNeedShow(const std::string& key);
    /// Forgets every remembered choice.
    static void Clear();

    void Show() override;
    void Reset() override;

    /// Template listeners (the mask's control) reach OnOK and OnCancel by message.
    bool ReceiveMessage(std::string_view method, const std::any& arg) override;

    // The window's parts, found when it is created; for tests and tools.
    engine::RectTransform* frame() const;
    engine::CanvasGroup* mask() const;
    engine::Text* textContent() const;
    engine::Button* buttonOK() const;
    engine::Text* textOK() const;
    engine::Button* buttonCancel() const;
    engine::Text* textCancel() const;
    engine::Text* textTitle() const;
    engine::Toggle* toggleNotShow() const;
    engine::VerticalLayoutGroup* layout() const;

protected:
    void Awake() override;
    void Update() override;

private:
    /// What the Show* requests set; everything else keeps its reset value.
    struct ShowRequest {
        Style style;
        std::string_view content;
        MsgboxCallback callback;
        std::any param;
        float countDown = -1.0f;
        std::string_view title = kDefaultTitle;
        std::string_view key = {};
    };
    /// ResetInput, the request's fields, then UIManager::ShowAsync.
    static void Request(ShowRequest request);

    void OnOK();
    void OnCancel();
    /// What OnOK and OnCancel share.
    void Press(bool ok);
    void Step();
    void TraceShown() const;

    engine::Handle<engine::RectTransform> m_frame;
    engine::Handle<engine::CanvasGroup> m_cgMask;
    engine::Handle<engine::Text> m_textContent;
    engine::Handle<engine::Button> m_btnOK;
    engine::Handle<engine::Text> m_textOK;
    engine::Handle<engine::Button> m_btnCancel;
    engine::Handle<engine::Text> m_textCancel;
    engine::Handle<engine::Text> m_textTitle;
    engine::Handle<engine::Toggle> m_toggleNotShow;
    engine::Handle<engine::VerticalLayoutGroup> m_layout;
    bool m_nextFrameHide = false;
    glm::vec2 m_oriPosBtnOK{0.0f};
    glm::vec2 m_oriPosBtnCancel{0.0f};
    std::optional<std::string> m_dynamicDotPrefix;
    int m_lastCountdownSecond = -999;
};
