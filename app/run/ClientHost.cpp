#include "app/run/ClientHost.h"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "engine/app/Trace.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "app/run/ClientDisplay.h"
#include "app/run/ConsoleView.h"
#include "app/run/HostBinders.h"
#include "platform/SimulatedNative.h"
#include "script/LuaManager.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/TimeSync.h"
#include "startup/sequence/Main.h"
#include "ui/UIManager.h"
#include "world/InputManager.h"
#include "world/MotionHash.h"

namespace {

double WallSecondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string ClientHost::DefaultResourcesPath() {
    return VELDOR_RESOURCES_DIR;
}

std::optional<engine::RuntimePlatform> ClientHost::ParsePlatform(const std::string& name) {
    using engine::RuntimePlatform;
    static const std::pair<const char*, RuntimePlatform> kNames[] = {
        {"Android", RuntimePlatform::Android},       {"iOS", RuntimePlatform::IPhonePlayer},
        {"Windows", RuntimePlatform::WindowsPlayer}, {"OSX", RuntimePlatform::OSXPlayer},
        {"Linux", RuntimePlatform::LinuxPlayer},
    };
    for (const auto& [text, platform] : kNames) {
        if (name == text) {
            return platform;
        }
    }
    return std::nullopt;
}

ClientHost::ClientHost(ClientOptions options) : m_options(std::move(options)) {
    BuildSettings settings;
    if (!m_options.settingsFile.empty()) {
        std::string why;
        auto loaded = BuildSettings::Load(m_options.settingsFile, &why);
        if (!loaded) {
            m_error = why;
            return;
        }
        settings = *loaded;
    }
    if (!m_options.resourceHost.empty()) {
        settings.resourceHost = m_options.resourceHost;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_options.persistentDataPath, ec);
    // A folder that cannot be made is not fatal here: start-up reports what it cannot write.

    engine::ApplicationSettings app;
    app.persistentDataPath = m_options.persistentDataPath;
    app.builtinDataPath = m_options.builtinDataPath;
    app.resourcesPath = m_options.resourcesPath;
    app.platform = m_options.platform;
    std::unique_ptr<engine::Clock> clock;
    if (m_options.simulatedClock) {
        clock = std::make_unique<engine::SimulatedClock>();
    } else {
        clock = std::make_unique<engine::RealClock>();
    }
    m_runtime = std::make_unique<engine::Runtime>(std::move(clock), app);
    BuildSettings::Set(std::move(settings));
    // The trace is the client's: it opens in the new runtime and closes with it.
    std::string why;
    if (!m_options.traceFile.empty() && !engine::Trace::Open(m_options.traceFile, &why)) {
        m_error = why;
        return;
    }
    if (!m_options.nativeFile.empty() && !SimulatedNative::Install(m_options.nativeFile, &why)) {
        m_error = why;
        return;
    }
    if (!SetUpClientDisplay(m_options.snapshots, &why)) {
        m_error = why;
        return;
    }
    LuaManager::SetBinders(HostBinders());
    LuaManager::SetMotionBaseHandler(&MotionHash::SetMotionBase);
    if (m_options.simulatedClock) {
        // The device clock moves with the simulated frames, so timed waits against it
        // (the maintenance countdown) pass as the frames do.
        const double wallStart = WallSecondsSinceEpoch();
        engine::Runtime* runtime = m_runtime.get();
        TimeSync::SetClock([wallStart, runtime] { return wallStart + runtime->clock().Now(); });
    }
    if (!m_options.audioOutFile.empty() &&
        !engine::AudioMixer::StartRecording(m_options.audioOutFile, &why)) {
        m_error = why;
        return;
    }
    CreateFirstScene();
}

// Everything the client held (its web requests, bundles, windows, script state) is in its
// runtime and goes with it; nothing of it outlives the host.
ClientHost::~ClientHost() {
    m_runtime.reset();
}

void ClientHost::CreateFirstScene() {
    if (m_options.console || m_options.answer != ClientOptions::Answer::Person) {
        engine::GameObject* console = engine::GameObject::Create("Console");
        engine::DontDestroyOnLoad(console);
        m_console = console->AddComponent<ConsoleView>();
        m_console->Configure(m_options.answer, m_options.terminal, m_options.console);
    }
    UIManager::CreateRoot();
    engine::GameObject::Create("InputManager")->AddComponent<InputManager>();
    // Main starts when it is first enabled, so the scene's reference to the wrapper must
    // be in place before the object becomes active.
    engine::GameObject* mainObject = engine::GameObject::Create("Main");
    mainObject->SetActive(false);
    Main* main = mainObject->AddComponent<Main>();
    if (m_options.makeCommonWrapper) {
        main->SetCommonWrapper(m_options.makeCommonWrapper());
    }
    mainObject->SetActive(true);
}

int ClientHost::Run() {
    if (m_error || !m_runtime) {
        return 2;
    }
    const int code =
        m_runtime->quitRequested() ? m_runtime->exitCode() : m_runtime->Run(m_options.limits);
    std::string why;
    if (!engine::AudioMixer::FinishRecording(&why)) {
        engine::Log::Error("audio output: {}", why);
    }
    engine::Log::Drain();
    if (ConsoleView* console = m_console.Get()) {
        console->Finish(code);
    }
    return code;
}
