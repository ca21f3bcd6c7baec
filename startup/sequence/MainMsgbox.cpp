// The start-up message boxes: every one is titled "提示" and stays visible over the
// loading screen.
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"

#include "startup/sequence/Main.h"
#include "startup/sequence/MainState.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"

namespace {

// Fills in the shared static inputs of UIMsgbox and then asks the UI manager to show the box. Each
// method goes through Request first, which resets the inputs and sets style, text, title and
// loading behaviour; button captions, callback and countdown are added after it, and Show follows.
// No method waits for the answer: it reaches the callback, or a caller that awaits the click
// signal.
constexpr float kAutoPressSeconds = 10.0f;

void Request(UIMsgbox::Style style, std::string_view content) {
    UIMsgbox::ResetInput();
    UIMsgbox::style() = style;
    UIMsgbox::strContent() = std::string(content);
    UIMsgbox::strTitle() = Main::MsgTipTitle;
    UIMsgbox::hideWhenLoading() = false;
}

void Show() {
    UIManager::ShowAsync<UIMsgbox>();
}

}  // namespace

void Main::ShowErrorMsgbox(std::string_view msg, int errorCode) {
    Request(UIMsgbox::Style::TipOK,
            errorCode != 0 ? fmt::format("{}\n错误码：{}", msg, errorCode) : std::string(msg));
    // A zero code leaves the recorded one in place, so a box without a code does not erase an
    // earlier one.
    if (errorCode != 0) {
        MainState::Current().s_lastBoxCode = errorCode;
    }
    UIMsgbox::callbackFun() = &Main::Quit;
    UIMsgbox::countdown() = kAutoPressSeconds;
    Show();
}

void Main::ShowMaintenanceMsgbox(std::string_view msg) {
    Request(UIMsgbox::Style::TipOK, msg);
    UIMsgbox::strBtnOK() = "退出";
    UIMsgbox::callbackFun() = &Main::Quit;
    UIMsgbox::needTweenAni() = false;
    Show();
}

void Main::ShowFixPatchMsgbox(std::string_view msg) {
    Request(UIMsgbox::Style::ChooseOK, msg);
    UIMsgbox::callbackFun() = &Main::FixPatchAndQuit;
    Show();
}

void Main::ShowDownloadPatchMsgbox(std::string_view msg) {
    // No callback is set: DownloadBundles awaits the click signal and reads the answer itself.
    Request(UIMsgbox::Style::ChooseOK, msg);
    Show();
}

void Main::ShowDownloadNewVersionMsgbox(std::string downloadUrl) {
    Request(UIMsgbox::Style::ChooseOK, DownloadNewVersionMsg);
    // The callback owns the address, as it can run after this method has returned. Either answer
    // ends in Quit; OK opens the page first.
    UIMsgbox::callbackFun() = [url = std::move(downloadUrl)](bool bOK, const std::any&) {
        if (bOK) {
            engine::Application::OpenURL(url);
        }
        engine::Application::Quit(StartupExitCode());
    };
    UIMsgbox::countdown() = kAutoPressSeconds;
    Show();
}

void Main::ShowCarrierDataMsgbox(std::string_view msg) {
    Request(UIMsgbox::Style::ChooseOK, msg);
    UIMsgbox::strBtnOK() = "继续";
    UIMsgbox::strBtnCancel() = "退出";
    UIMsgbox::callbackFun() = [](bool bOK, const std::any&) {
        if (!bOK) {
            engine::Application::Quit(StartupExitCode());
        }
    };
    Show();
}

void Main::ShowQuitWithBroken(std::string_view msg) {
    Request(UIMsgbox::Style::TipOK, msg);
    UIMsgbox::callbackFun() = &Main::Quit;
    UIMsgbox::countdown() = kAutoPressSeconds;
    Show();
    if (Main* main = existing()) {
        main->gameObject()->SetActive(false);
    }
}
