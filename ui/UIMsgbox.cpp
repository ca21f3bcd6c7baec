/*
 * Plays one request per client at a time in a message box. The Show* calls write a request into
 * MsgboxState and ask UIManager to show the window; Reset then paints the parts from those fields.
 * Step, run at the end of Show and again from Update, handles a delayed hide, the loading screen,
 * the countdown and the moving dots. Clicks, template messages and an expired countdown all end in
 * Press, which hides the box, completes the shared signal and runs the callback. Because the
 * fields are shared, a new request replaces the previous one.
 */
#include "ui/UIMsgbox.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/tween/TweenScale.h"

#include "ui/UILoading.h"
#include "ui/UIManager.h"
#include "util/Utility.h"

ENGINE_DEFINE_COMPONENT(UIMsgbox, UIBase)

namespace {

// Bottom padding of the panel's layout group, chosen in Reset: the smaller one for Style::Tip,
// which shows no buttons, the larger one when at least one button is shown.
constexpr float kPaddingTip = 65.0f;
constexpr float kPaddingButtons = 120.0f;
// The dots change twice a second at this rate when none is configured.
constexpr int kFallbackFrameRate = 30;

// Works from the untouched request text, not from the label, so the placeholder is still there for
// the next second: "Back in {0}s" with 3 gives "Back in 3s", and a second later "Back in 2s".
std::string FillSeconds(const std::string& format, int seconds) {
    return Utility::ReplaceAll(format, "{0}", std::to_string(seconds));
}

// Picks the button that an expired countdown presses and whose label carries the seconds. ChooseOK
// and ChooseCancel look alike on screen, and this choice is what sets them apart. Tip shows no
// button and counts as OK, so its callback gets true.
bool PressesCancel(UIMsgbox::Style style) {
    return style == UIMsgbox::Style::TipCancel || style == UIMsgbox::Style::ChooseCancel;
}

// Leaves a button that is already in the wanted state untouched, and accepts null for a template
// without that button.
void SetActive(engine::Button* button, bool active) {
    if (button != nullptr && button->gameObject()->activeSelf() != active) {
        button->gameObject()->SetActive(active);
    }
}

void Place(engine::Button* button, glm::vec2 position) {
    if (button == nullptr) {
        return;
    }
    if (auto* rect = engine::RectTransform::Of(button->gameObject())) {
        rect->SetAnchoredPosition(position);
    }
}

// Gives zero for a missing button; Place ignores a missing button too, so that zero is not applied
// to anything.
glm::vec2 PositionOf(engine::Button* button) {
    auto* rect = button != nullptr ? engine::RectTransform::Of(button->gameObject()) : nullptr;
    return rect != nullptr ? rect->anchoredPosition() : glm::vec2(0.0f);
}

// One client's request and remembered choices.
struct MsgboxState {
    // The initial values repeat those in ResetInput, so that a box shown before the first reset
    // looks the same; change both together.
    UIMsgbox::Style style = UIMsgbox::Style::Tip;
    std::string strContent;
    float countdown = -1.0f;
    UIMsgbox::MsgboxCallback callbackFun;
    std::any callbackParam;
    std::string strBtnOK = UIMsgbox::kDefaultOK;
    std::string strBtnCancel = UIMsgbox::kDefaultCancel;
    bool hideWhenLoading = true;
    bool contentLeft = false;
    int contentFontSize = 24;
    bool delayHide = false;
    bool showMask = true;
    bool maskClickIgnore = false;
    bool maskClickClose = false;
    std::string strTitle = UIMsgbox::kDefaultTitle;
    bool needTweenAni = true;
    std::string withNotShowKey;
    bool withNotShowCancel = false;
    std::string owner;
    // Const because waiters share this one object across requests: ResetInput and Press flip its
    // done state instead of replacing it.
    const std::shared_ptr<WaitForSignal> clickSignal = std::make_shared<WaitForSignal>();
    bool clickRet = false;
    // Stays 0 until the first ResetInput; a countdown set by hand without a reset is measured from
    // start-up and may expire at once.
    float startTime = 0.0f;
    // Not part of a request: ResetInput leaves it alone and Clear empties it. A stored false means
    // the same to IsNeedShow as no entry.
    std::unordered_map<std::string, bool> dictNotShow;
};

// Looked up anew on each call, so the accessors follow the store that is current at that moment;
// do not keep a reference across a change of client.
MsgboxState& Msgboxes() {
    return engine::StateStore::Current().Get<MsgboxState>();
}

}  // namespace

// This accessor and those below hand out references into the current state, so a field is written
// by plain assignment. Nothing is repainted then; the window picks a change up when Reset or Step
// next reads the field.
UIMsgbox::Style& UIMsgbox::style() {
    return Msgboxes().style;
}

std::string& UIMsgbox::strContent() {
    return Msgboxes().strContent;
}

float& UIMsgbox::countdown() {
    return Msgboxes().countdown;
}

UIMsgbox::MsgboxCallback& UIMsgbox::callbackFun() {
    return Msgboxes().callbackFun;
}

std::any& UIMsgbox::callbackParam() {
    return Msgboxes().callbackParam;
}

std::string& UIMsgbox::strBtnOK() {
    return Msgboxes().strBtnOK;
}

std::string& UIMsgbox::strBtnCancel() {
    return Msgboxes().strBtnCancel;
}

bool& UIMsgbox::hideWhenLoading() {
    return Msgboxes().hideWhenLoading;
}

bool& UIMsgbox::contentLeft() {
    return Msgboxes().contentLeft;
}

int& UIMsgbox::contentFontSize() {
    return Msgboxes().contentFontSize;
}

bool& UIMsgbox::delayHide() {
    return Msgboxes().delayHide;
}

bool& UIMsgbox::showMask() {
    return Msgboxes().showMask;
}

bool& UIMsgbox::maskClickIgnore() {
    return Msgboxes().maskClickIgnore;
}

bool& UIMsgbox::maskClickClose() {
    return Msgboxes().maskClickClose;
}

std::string& UIMsgbox::strTitle() {
    return Msgboxes().strTitle;
}

bool& UIMsgbox::needTweenAni() {
    return Msgboxes().needTweenAni;
}

std::string& UIMsgbox::withNotShowKey() {
    return Msgboxes().withNotShowKey;
}

bool& UIMsgbox::withNotShowCancel() {
    return Msgboxes().withNotShowCancel;
}

std::string& UIMsgbox::owner() {
    return Msgboxes().owner;
}

const std::shared_ptr<WaitForSignal>& UIMsgbox::clickSignal() {
    return Msgboxes().clickSignal;
}

bool& UIMsgbox::clickRet() {
    return Msgboxes().clickRet;
}

float& UIMsgbox::startTime() {
    return Msgboxes().startTime;
}

std::unordered_map<std::string, bool>& UIMsgbox::dictNotShow() {
    return Msgboxes().dictNotShow;
}

const char* UIMsgbox::StyleName(Style value) {
    switch (value) {
        case Style::Tip:
            return "Tip";
        case Style::TipOK:
            return "TipOK";
        case Style::TipCancel:
            return "TipCancel";
        case Style::ChooseOK:
            return "ChooseOK";
        case Style::ChooseCancel:
            return "ChooseCancel";
    }
    // Reached when the value matches no enumerator, for example an integer cast to Style; the
    // trace then still gets a string.
    return "Unknown";
}

// Starts a request from known values, so that nothing from the last one leaks into the next.
// Calling it while a box is up drops that box's callback without running it and makes the shared
// signal not done again. Fill the fields after this call, or they are lost.
void UIMsgbox::ResetInput() {
    style() = Style::Tip;
    strContent().clear();
    countdown() = -1.0f;
    callbackFun() = {};
    callbackParam().reset();
    strBtnOK() = kDefaultOK;
    strBtnCancel() = kDefaultCancel;
    hideWhenLoading() = true;
    contentLeft() = false;
    contentFontSize() = 24;
    delayHide() = false;
    showMask() = true;
    maskClickIgnore() = false;
    maskClickClose() = false;
    strTitle() = kDefaultTitle;
    needTweenAni() = true;
    withNotShowKey().clear();
    withNotShowCancel() = false;
    owner().clear();
    clickSignal()->SetIsDone(false);
    clickRet() = false;
    // The countdown runs from here, not from the moment the window appears, so loading time
    // counts: with a countdown of 10 and 3 seconds of loading, the box opens with 7 seconds left.
    startTime() = engine::Time::realtimeSinceStartup();
}

void UIMsgbox::ShowTip(std::string_view content, std::string_view title) {
    // A countdown of -1 means none, and Press skips the empty callback.
    Request({Style::TipOK, content, {}, {}, -1.0f, title});
}

void UIMsgbox::ShowTipCallback(std::string_view content, MsgboxCallback callback, std::any param,
                               std::string_view title) {
    Request({Style::TipOK, content, std::move(callback), std::move(param), -1.0f, title});
}

void UIMsgbox::ShowTipCountDown(std::string_view content, MsgboxCallback callback, std::any param,
                                float countDown, std::string_view title) {
    // TipOK presses OK on expiry, so the callback gets true when the time runs out.
    Request({Style::TipOK, content, std::move(callback), std::move(param), countDown, title});
}

void UIMsgbox::ShowChoose(std::string_view content, MsgboxCallback callback, std::any param,
                          std::string_view title) {
    Request({Style::ChooseCancel, content, std::move(callback), std::move(param), -1.0f, title});
}

void UIMsgbox::ShowChooseCountDown(std::string_view content, MsgboxCallback callback,
                                   std::any param, float countDown, std::string_view title) {
    // ChooseCancel presses Cancel on expiry, so no answer counts as a refusal and the callback
    // gets false.
    Request(
        {Style::ChooseCancel, content, std::move(callback), std::move(param), countDown, title});
}

void UIMsgbox::ShowChooseWithNotShow(std::string_view content, MsgboxCallback callback,
                                     std::any param, std::string_view title, std::string_view key) {
    // Press stores nothing under an empty key, so a call without a key brings the box up, with the
    // toggle hidden.
    if (IsNeedShow(std::string(key))) {
        Request({Style::ChooseCancel, content, std::move(callback), std::move(param), -1.0f, title,
                 key});
        return;
    }
    // Answered by the remembered choice, and no request is made: a box on screen keeps its
    // own request, callback and countdown. With none on screen the shared signal belongs to
    // no one, so it completes as an OK press would and a caller waiting on it goes on.
    if (!UIManager::IsShow(StaticType().name) && !UIManager::IsOpening(StaticType().name)) {
        clickSignal()->SetIsDone(true);
        clickRet() = true;
    }
    if (callback) {
        callback(true, param);
    }
}

// Taken by value so that the callback and its parameter can be moved into the state. The texts are
// copied into strings, so the caller's views need to live only until this returns. They must not
// point into the request fields, which ResetInput overwrites before the views are read.
void UIMsgbox::Request(ShowRequest request) {
    ResetInput();
    style() = request.style;
    strContent() = request.content;
    callbackFun() = std::move(request.callback);
    callbackParam() = std::move(request.param);
    countdown() = request.countDown;
    strTitle() = request.title;
    withNotShowKey() = request.key;
    UIManager::ShowAsync<UIMsgbox>();
}

bool UIMsgbox::IsNeedShow(const std::string& key) {
    const auto it = dictNotShow().find(key);
    return it == dictNotShow().end() || !it->second;
}

void UIMsgbox::Clear() {
    dictNotShow().clear();
}

void UIMsgbox::Awake() {
    UIBase::Awake();
    const engine::Transform* root = transform();
    m_frame = UIManager::FindChildWidget<engine::RectTransform>(root, "Img_bg");
    m_cgMask = UIManager::FindChildWidget<engine::CanvasGroup>(root, "Img_mask");
    const engine::Transform* panel = m_frame ? m_frame->transform() : nullptr;
    m_textContent = UIManager::FindChildWidget<engine::Text>(panel, "Text_content");
    m_btnOK = UIManager::FindChildWidget<engine::Button>(panel, "Btn_ok");
    m_textOK = UIManager::FindChildWidget<engine::Text>(panel, "Btn_ok/Text");
    m_btnCancel = UIManager::FindChildWidget<engine::Button>(panel, "Btn_cancel");
    m_textCancel = UIManager::FindChildWidget<engine::Text>(panel, "Btn_cancel/Text");
    m_textTitle = UIManager::FindChildWidget<engine::Text>(panel, "ImageTitle/Text");
    m_toggleNotShow = UIManager::FindChildWidget<engine::Toggle>(panel, "ToggleNotShow");
    m_layout = UIManager::FindChildWidget<engine::VerticalLayoutGroup>(root, "Img_bg");

    // The listeners hold a handle rather than a raw pointer, so a click that arrives after the
    // window is destroyed finds null and does nothing.
    const engine::Handle<UIMsgbox> self(this);
    if (engine::Button* ok = m_btnOK.Get()) {
        ok->onClick().AddListener([self] {
            if (UIMsgbox* box = self.Get()) {
                box->OnOK();
            }
        });
    }
    if (engine::Button* cancel = m_btnCancel.Get()) {
        cancel->onClick().AddListener([self] {
            if (UIMsgbox* box = self.Get()) {
                box->OnCancel();
            }
        });
    }
    // Read here, before Reset first moves a button: the one-button styles centre theirs, and the
    // two-button styles need the template's positions to put both back.
    m_oriPosBtnOK = PositionOf(m_btnOK.Get());
    m_oriPosBtnCancel = PositionOf(m_btnCancel.Get());
}

// Sets the parts from the request fields, undoing what the last request left, because the same
// window serves one request after another. Parts are checked for null, so a template without one
// loses just that feature.
void UIMsgbox::Reset() {
    // A hide still pending from the last press must not close the box for the new request.
    m_nextFrameHide = false;
    if (engine::Text* content = m_textContent.Get()) {
        content->SetText(strContent());
        content->SetAlignment(contentLeft() ? engine::TextAnchor::MiddleLeft
                                            : engine::TextAnchor::MiddleCenter);
        content->SetFontSize(contentFontSize());
    }
    if (engine::Text* title = m_textTitle.Get()) {
        title->SetText(strTitle());
    }
    if (engine::Text* ok = m_textOK.Get()) {
        ok->SetText(strBtnOK());
    }
    if (engine::Text* cancel = m_textCancel.Get()) {
        cancel->SetText(strBtnCancel());
    }

    engine::Button* ok = m_btnOK.Get();
    engine::Button* cancel = m_btnCancel.Get();
    float bottom = kPaddingButtons;
    switch (style()) {
        case Style::Tip:
            SetActive(ok, false);
            SetActive(cancel, false);
            Place(ok, m_oriPosBtnOK);
            Place(cancel, m_oriPosBtnCancel);
            bottom = kPaddingTip;
            break;
        case Style::TipOK:
            SetActive(ok, true);
            SetActive(cancel, false);
            // Only x changes: with a template position of (-90, -60) the lone button goes to (0,
            // -60).
            Place(ok, {0.0f, m_oriPosBtnOK.y});
            break;
        case Style::TipCancel:
            SetActive(ok, false);
            SetActive(cancel, true);
            Place(cancel, {0.0f, m_oriPosBtnCancel.y});
            break;
        case Style::ChooseOK:
        case Style::ChooseCancel:
            SetActive(ok, true);
            SetActive(cancel, true);
            Place(ok, m_oriPosBtnOK);
            Place(cancel, m_oriPosBtnCancel);
            break;
    }
    if (engine::VerticalLayoutGroup* layout = m_layout.Get()) {
        // The padding is fetched whole, changed at the bottom and set again, which keeps the
        // template's values for the other sides.
        engine::RectOffset padding = layout->padding();
        padding.bottom = bottom;
        layout->SetPadding(padding);
    }

    if (engine::CanvasGroup* mask = m_cgMask.Get()) {
        // The three settings are independent: with showMask false the mask is invisible but still
        // blocks pointer input unless maskClickIgnore is set.
        mask->SetAlpha(showMask() ? 1.0f : 0.0f);
        mask->SetInteractable(maskClickClose());
        mask->SetBlocksRaycasts(!maskClickIgnore());
    }

    // "Loading..." is kept as "Loading", and Step adds the moving dots. A text of just "..." gives
    // an empty prefix that is still animated; the optional tells this apart from a text without
    // dots.
    if (strContent().ends_with("...")) {
        m_dynamicDotPrefix = strContent().substr(0, strContent().size() - 3);
    } else {
        m_dynamicDotPrefix.reset();
    }

    if (engine::Toggle* toggle = m_toggleNotShow.Get()) {
        // Switched off on each Reset, so that a tick made for one key is not stored under the next
        // one.
        toggle->SetIsOn(false);
        toggle->gameObject()->SetActive(!withNotShowKey().empty());
    }
    // Step shows whole seconds from 1 up, so this value differs from them and the first countdown
    // text is sure to be written.
    m_lastCountdownSecond = -999;
}

void UIMsgbox::Show() {
    UIBase::Show();
    if (needTweenAni()) {
        if (engine::RectTransform* panel = m_frame.Get()) {
            // The panel springs open vertically: its y scale goes from 0.3 to 1 in 0.2 seconds
            // while its width stays, and OutBack overshoots slightly before it settles.
            engine::Tweener::Begin<engine::TweenScale>(panel->gameObject(), 0.2f,
                                                       [](engine::TweenScale& tween) {
                                                           tween.from = glm::vec3(1.0f, 0.3f, 1.0f);
                                                           tween.to = glm::vec3(1.0f);
                                                           tween.SetMethod(engine::Ease::OutBack);
                                                       });
        }
    }
    // Traced before Step, which may press a button at once if the countdown ran out during
    // loading; msgbox_shown then still comes before msgbox_clicked.
    TraceShown();
    // The first drawn frame already shows the countdown and the visibility state.
    Step();
}

void UIMsgbox::Update() {
    Step();
}

// The order matters: a pending hide, the loading screen, the countdown, then the dots. The first
// two return early, so a box that is closing or covered does not press itself.
void UIMsgbox::Step() {
    if (m_nextFrameHide) {
        Hide();
        return;
    }
    engine::CanvasGroup* group = cacheCanvasGroup;
    engine::GraphicRaycaster* raycaster = cacheGraphicRaycaster;
    // Made invisible and unclickable instead of hidden, so the request stays alive and the box
    // comes back by itself. The clock keeps running: with a countdown of 10 and loading from
    // second 8 to 12, the press comes on the first Step after loading ends.
    if (hideWhenLoading() && UILoading::IsShowStatic()) {
        if (group != nullptr && group->alpha() != 0.0f) {
            group->SetAlpha(0.0f);
        }
        if (raycaster != nullptr && raycaster->enabled()) {
            raycaster->SetEnabled(false);
        }
        return;
    }
    if (group != nullptr && group->alpha() != 1.0f) {
        group->SetAlpha(1.0f);
    }
    if (raycaster != nullptr && !raycaster->enabled()) {
        raycaster->SetEnabled(true);
    }

    if (countdown() > 0.0f) {
        const float elapsed = engine::Time::realtimeSinceStartup() - startTime();
        if (countdown() <= elapsed) {
            // Takes the same way as a click, remembered choice and callback included. Step returns
            // afterwards because the callback may already have put a new request into the fields
            // read below.
            if (PressesCancel(style())) {
                OnCancel();
            } else {
                OnOK();
            }
            return;
        }
        // Whole seconds left, rounded up: the whole part plus one whenever time has moved
        // since the reset; on a clock that stands still within a frame the first frame
        // shows the countdown itself rather than one more.
        const int seconds = static_cast<int>(std::ceil(countdown() - elapsed));
        // The label is rewritten when the number changes, not on each frame. Some time is left
        // here, so the number ends at 1: of 10 seconds, 0.4 elapsed leaves 9.6 and shows 10, and
        // 9.2 elapsed shows 1.
        if (seconds != m_lastCountdownSecond) {
            m_lastCountdownSecond = seconds;
            if (style() == Style::Tip) {
                if (engine::Text* content = m_textContent.Get()) {
                    content->SetText(FillSeconds(strContent(), seconds));
                }
            } else if (PressesCancel(style())) {
                if (engine::Text* cancel = m_textCancel.Get()) {
                    cancel->SetText(fmt::format("{}({})", strBtnCancel(), seconds));
                }
            } else if (engine::Text* ok = m_textOK.Get()) {
                ok->SetText(fmt::format("{}({})", strBtnOK(), seconds));
            }
        }
        // The countdown owns a Tip's text; the dots below would overwrite it with the raw prefix,
        // "{0}" included.
        if (style() == Style::Tip) {
            return;
        }
    }

    if (m_dynamicDotPrefix) {
        int rate = engine::Application::targetFrameRate();
        rate = rate > 0 ? rate : kFallbackFrameRate;
        // At a rate of 30, ticks is a multiple of 30 on every 15th frame: frame 15 gives index 1
        // (two dots), frame 30 gives 2 (three dots) and frame 45 wraps round to 0 (one dot).
        const int ticks = engine::Time::frameCount() * 2;
        if (ticks % rate == 0) {
            // Padded with spaces to three characters each, so the text keeps its length as the
            // dots change.
            static constexpr const char* kDots[] = {".  ", ".. ", "..."};
            if (engine::Text* content = m_textContent.Get()) {
                content->SetText(*m_dynamicDotPrefix + kDots[(ticks / rate) % 3]);
            }
        }
    }
}

void UIMsgbox::OnOK() {
    Press(true);
}

void UIMsgbox::OnCancel() {
    Press(false);
}

void UIMsgbox::Press(bool ok) {
    // True when the pressed button is the one that stores the choice: OK with withNotShowCancel
    // false, Cancel with it true. An unticked toggle stores false, so the box keeps coming up for
    // that key.
    if (withNotShowCancel() != ok && !withNotShowKey().empty()) {
        engine::Toggle* toggle = m_toggleNotShow.Get();
        dictNotShow()[withNotShowKey()] = toggle != nullptr && toggle->isOn();
    }
    // Done before the callback runs; hiding afterwards could close a box that the callback has
    // just opened. With delayHide the next Step hides it.
    if (delayHide()) {
        m_nextFrameHide = true;
    } else {
        Hide();
    }
    clickSignal()->SetIsDone(true);
    clickRet() = ok;
    if (engine::Trace::enabled()) {
        engine::Trace::Write("msgbox_clicked", {{"ok", ok}});
    }
    // Cleared before the call, so that the callback may open the next box.
    MsgboxCallback callback = std::move(callbackFun());
    // A moved-from object need not be empty, so the callback and its parameter are both cleared
    // explicitly.
    callbackFun() = {};
    // Held in a local for the length of the call: the callback may start a new request, which
    // overwrites the field.
    std::any param = std::move(callbackParam());
    callbackParam().reset();
    if (callback) {
        callback(ok, param);
    }
}

// Both names lead to the same path as a click, so the callback cannot tell a message from a button
// press. Other names go on to UIBase.
bool UIMsgbox::ReceiveMessage(std::string_view method, const std::any& arg) {
    if (method == "OnOK") {
        OnOK();
        return true;
    }
    if (method == "OnCancel") {
        OnCancel();
        return true;
    }
    return UIBase::ReceiveMessage(method, arg);
}

// Reads the buttons' active state, so Reset must have set it for this request first. The texts
// come from the request fields and so carry no countdown seconds.
void UIMsgbox::TraceShown() const {
    if (!engine::Trace::enabled()) {
        return;
    }
    // Made an array explicitly, so that a box without buttons is written as an empty list and not
    // as null.
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    const engine::Button* ok = m_btnOK.Get();
    const engine::Button* cancel = m_btnCancel.Get();
    if (ok != nullptr && ok->gameObject()->activeSelf()) {
        buttons.push_back({{"button", "ok"}, {"text", strBtnOK()}});
    }
    if (cancel != nullptr && cancel->gameObject()->activeSelf()) {
        buttons.push_back({{"button", "cancel"}, {"text", strBtnCancel()}});
    }
    engine::Trace::Write("msgbox_shown", {{"title", strTitle()},
                                          {"content", strContent()},
                                          {"style", StyleName(style())},
                                          {"buttons", std::move(buttons)},
                                          {"countdown", countdown()}});
}

// This getter and those below resolve a handle on each call and may give null, so callers must
// check as the code above does.
engine::RectTransform* UIMsgbox::frame() const {
    return m_frame.Get();
}

engine::CanvasGroup* UIMsgbox::mask() const {
    return m_cgMask.Get();
}

engine::Text* UIMsgbox::textContent() const {
    return m_textContent.Get();
}

engine::Button* UIMsgbox::buttonOK() const {
    return m_btnOK.Get();
}

engine::Text* UIMsgbox::textOK() const {
    return m_textOK.Get();
}

engine::Button* UIMsgbox::buttonCancel() const {
    return m_btnCancel.Get();
}

engine::Text* UIMsgbox::textCancel() const {
    return m_textCancel.Get();
}

engine::Text* UIMsgbox::textTitle() const {
    return m_textTitle.Get();
}

engine::Toggle* UIMsgbox::toggleNotShow() const {
    return m_toggleNotShow.Get();
}

engine::VerticalLayoutGroup* UIMsgbox::layout() const {
    return m_layout.Get();
}
