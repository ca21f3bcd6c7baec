/*
 * Holds the life cycle of the start-up component and the way its failures are reported. Awake
 * registers the instance and sets the run-time options, and the first OnEnable starts
 * StartupLoading. The CheckStartup functions turn an error into a log line, a stop code, a trace
 * entry and a message box, while Quit, FixPatch and their variants carry out the user's answer.
 * The recorded state lives in the MainState of the current StateStore.
 */
#include "startup/sequence/Main.h"

#include <algorithm>
#include <csignal>
#include <exception>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/web/BundleCache.h"

#include "platform/DebugTool.h"
#include "platform/SDKImpl.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuildSettings.h"
#include "startup/sequence/MainState.h"
#include "ui/UILoading.h"
#include "util/Utility.h"

ENGINE_DEFINE_COMPONENT(Main, engine::Behaviour)

std::string Main::ResourceHost() {
    return BuildSettings::current().resourceHost;
}

const uint8_t* Main::EncryptLuaKey() {
    return BuildSettings::current().scriptKey.data();
}

MainState& MainState::Current() {
    return engine::StateStore::Current().Get<MainState>();
}

bool Main::isScriptReady() {
    return MainState::Current().s_isScriptReady;
}

// The reference is live: later Milestone and CheckStartupError calls change what it shows.
const StartupStatus& Main::status() {
    return MainState::Current().s_status;
}

bool Main::isReady() {
    return MonoSingletonHost::isReady();
}

void Main::Awake() {
    MonoSingleton<Main>::Awake();
    MonoSingletonHost::SetMainType(&StaticType());
    MonoSingletonHost::SetMainInstance(this);
    engine::Application::SetBackgroundLoadingPriority(engine::ThreadPriority::High);
    engine::Application::SetRunInBackground(true);
    engine::Application::SetSleepTimeout(engine::kSleepTimeoutNeverSleep);
    engine::Application::SetTargetFrameRate(30);
    DebugTool::InitializerCrashReport(GetVariantPlatformName(),
                                      BuildSettings::current().crashReportAppId);
}

void Main::OnEnable() {
    if (!m_firstEnabled) {
        return;
    }
    // Cleared before the wrapper is told, so a handler that disables and enables this component
    // again cannot start a second run.
    m_firstEnabled = false;
    InitCommonWrapper();
    if (gameObject()->activeInHierarchy()) {
        StartRoutine(StartupLoading(false));
    }
}

void Main::OnDestroy() {
    MonoSingleton<Main>::OnDestroy();
    // Another instance may have registered itself since; its registration must survive this one's
    // destruction.
    if (MonoSingletonHost::mainInstance() == this) {
        MonoSingletonHost::SetMainInstance(nullptr);
    }
    MonoSingletonHost::SetReady(false);
}

void Main::SetCommonWrapper(engine::GameObject* wrapper) {
    _commonWrapper = wrapper;
}

// The channel ID wins over the platform name; the result is empty when there is no SDK instance.
std::string Main::GetVariantPlatformName() const {
    SDKImpl* sdk = SDKImpl::instance();
    if (sdk == nullptr) {
        return {};
    }
    std::string channel = sdk->GetChannelID();
    return channel.empty() ? sdk->GetPlatformName() : channel;
}

void Main::InitCommonWrapper() {
    SendCommonWrapperEvent("OnGameStart", {});
}

void Main::SendCommonWrapperEvent(std::string_view method, const std::any& args) {
    // Traced even when no wrapper is there to receive the message.
    engine::Trace::Write("wrapper_event", {{"method", method}});
    if (engine::GameObject* wrapper = _commonWrapper.Get()) {
        wrapper->SendMessage(method, args);
    }
}

void Main::Milestone(std::string_view stage) {
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    MainState::Current().s_status.stages.push_back({std::string(stage), now});
    engine::Log::Info("startup: {}", stage);
    engine::Trace::Write("startup", {{"stage", stage}});
}

void Main::Quit(bool bOK, const std::any& /*reserved*/) {
    // A false answer leaves the application running.
    if (bOK) {
        engine::Application::Quit(StartupExitCode());
    }
}

void Main::QuitByKillProcess(const std::function<void()>& killAction) {
    try {
        // The wrapper hears of the quit first, because SIGKILL cannot be caught and ends the
        // process with no destructors or exit handlers run.
        if (Main* main = existing()) {
            main->SendCommonWrapperEvent("OnApplicationQuit", {});
        }
        if (killAction) {
            killAction();
        } else {
            std::raise(SIGKILL);
        }
    } catch (const std::exception& e) {
        // An exception from the wrapper event or from killAction ends here, so the application
        // still quits, this time with the start-up exit code.
        engine::Log::Error("Main.QuitByKillProcess failed: {}", e.what());
        engine::Application::Quit(StartupExitCode());
    }
}

void Main::FixPatch(bool bOK, const std::any& /*reserved*/) {
    if (!bOK) {
        return;
    }
    engine::BundleCache::ClearCache();
    AssetBundleFileInfo::DeletePersistentFile(PersistentHashFile);
    AssetBundleFileInfo::RemoveFoldersInTheWay();
    engine::Trace::Write("cache_repaired");
}

// Refusing the repair quits at once; accepting it clears the cache first and then shows a box
// asking for a restart.
void Main::FixPatchAndQuit(bool bOK, const std::any& reserved) {
    if (!bOK) {
        engine::Application::Quit(StartupExitCode());
        return;
    }
    FixPatch(true, reserved);
    ShowErrorMsgbox("缓存清理完成，请重新启动游戏", 0);
}

bool Main::CheckStartupError(const std::optional<std::string>& error, std::string_view msg,
                             int errorCode, bool fixPatch) {
    // Both a missing and an empty error mean success, so callers can pass a result on without
    // testing it first.
    if (!error || error->empty()) {
        return false;
    }
    engine::Log::Error("{}, errorCode: {}", *error, errorCode);
    MainState::Current().s_status.stopCode = errorCode;
    engine::Trace::Write("startup_stopped", {{"code", errorCode}, {"error", *error}});
    UILoading::ShowBarAnimation(0);
    if (fixPatch) {
        // The repair box is handed no code; errorCode is still found in the log, the trace and
        // stopCode.
        ShowFixPatchMsgbox(msg);
    } else {
        ShowErrorMsgbox(msg, errorCode);
    }
    return true;
}

// A write that failed because a folder stands where a file of the cache belongs is the
// cache's own fault, which the repair clears; any other is the device's.
bool Main::CheckStartupWriteError(int errorCode) {
    const bool repair = AssetBundleFileInfo::IsLastErrorRepairable();
    return CheckStartupError(AssetBundleFileInfo::GetLastError(),
                             repair ? LoadingFileCorruptionMsg : IOErrorMsg, errorCode, repair);
}

bool Main::CheckStartupBundleLoadError(const std::optional<std::string>& error,
                                       std::string_view assetBundleName, int errorCode) {
    // A bundle that still needs downloading points to the network, so the box speaks of a failed
    // download. Otherwise the copy already held could not be read, and the repair box is offered.
    if (AssetBundleFileInfo::IsNeedDownload(assetBundleName)) {
        return CheckStartupError(error, LoadingFailedMsg, errorCode, false);
    }
    return CheckStartupError(error, LoadingFileCorruptionMsg, errorCode, true);
}

std::string Main::ScriptSearchName(std::string_view assetBundleName) {
    // The prefix must go before the slashes become dots, since the pattern itself contains slashes
    // and would no longer match.
    std::string search = Utility::ReplaceAll(assetBundleName, "assets/script/", "");
    search = Utility::ReplaceAll(search, ".unity3d", "");
    std::replace(search.begin(), search.end(), '/', '.');
    return search;
}

int Main::StartupExitCode() {
    // 503 gives 247 and 504 gives 248. A new error code must not be a multiple of 256: 512 would
    // give 0, which the system reads as success.
    return MainState::Current().s_lastBoxCode != 0 ? MainState::Current().s_lastBoxCode % 256 : 1;
}
