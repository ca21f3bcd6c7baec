/*
 * Runs one client on the calling thread and gathers what it did into a result. The host is built
 * first, then the bot's state, the Lua binders and a frame counter are put in place, and only then
 * does the host run. During the run a log listener recognises milestones and script failure by how
 * a message starts. Afterwards the exit code, the stop code and that failure flag decide the
 * outcome, and the bot state supplies the script's measures.
 */
#include "app/bots/BotClient.h"

#include <ctime>
#include <deque>

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "app/bots/BotFrameWatch.h"
#include "app/run/ClientHost.h"
#include "app/run/HostBinders.h"
#include "script/LuaManager.h"
#include "startup/sequence/Main.h"

namespace {

constexpr size_t kLastLines = 12;
constexpr std::string_view kStagePrefix = "startup: ";
constexpr std::string_view kFailedPrefix = "demo: failed";

// CPU time of the calling thread alone, so work done on other threads is not counted; 0 when the
// clock cannot be read.
double ThreadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) {
        return 0.0;
    }
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The first match wins: a start-up stop code hides the exit code, and a script failure counts only
// when the exit code is 0.
std::string Outcome(int exitCode, int errorCode, bool scriptFailed) {
    if (errorCode != 0) {
        return "startup_error";
    }
    if (exitCode == engine::Runtime::kExitStoppedByLimit) {
        return "time_limit";
    }
    if (exitCode != 0) {
        return "exit_" + std::to_string(exitCode);
    }
    return scriptFailed ? "script_failed" : "ok";
}

}  // namespace

BotClientResult RunBotClient(const BotClientOptions& options,
                             const std::function<void(const std::string& stage)>& onStage) {
    BotClientResult result;
    result.id = options.id;
    const double cpuStart = ThreadCpuSeconds();

    ClientOptions client;
    client.resourceHost = options.resourceHost;
    client.persistentDataPath = options.persistentDataPath;
    client.builtinDataPath = options.builtinDataPath;
    client.resourcesPath = ClientHost::DefaultResourcesPath();
    client.answer = ClientOptions::Answer::Ok;
    client.console = false;
    client.limits.seconds = options.seconds;
    ClientHost host(client);
    if (host.error()) {
        result.outcome = "host_error";
        result.exitCode = 2;
        result.lastLines.push_back(*host.error());
        return result;
    }
    // Filled before the run, because BindBot copies the id, total and hold time into the Lua table
    // when it is called.
    BotState& bot = BotState::Current();
    bot.id = options.id;
    bot.total = options.total;
    bot.scriptFile = options.scriptFile;
    bot.holdSeconds = options.holdSeconds;
    std::vector<LuaManager::Binder> binders = HostBinders();
    binders.push_back(&BindBot);
    LuaManager::SetBinders(std::move(binders));

    engine::GameObject* watchObject = engine::GameObject::Create("BotFrameWatch");
    engine::DontDestroyOnLoad(watchObject);
    const engine::Handle<BotFrameWatch> watch = watchObject->AddComponent<BotFrameWatch>();

    const engine::Clock& clock = host.runtime().clock();
    const double started = clock.Now();
    std::deque<std::string> lines;
    bool scriptFailed = false;
    const int listener = engine::Log::AddListener(
        [&](const std::string& message, const std::string&, engine::LogType) {
            if (message.starts_with(kStagePrefix)) {
                const std::string stage = message.substr(kStagePrefix.size());
                // "startup: downloads" gives the stage "downloads". emplace keeps the first time
                // of a repeated stage, though onStage hears of each one.
                result.stages.emplace(stage, clock.Now() - started);
                onStage(stage);
            }
            scriptFailed = scriptFailed || message.starts_with(kFailedPrefix);
            lines.push_back(message);
            if (lines.size() > kLastLines) {
                lines.pop_front();
            }
        });
    result.exitCode = host.Run();
    // The listener refers to locals of this function, so it must be removed before they go.
    engine::Log::RemoveListener(listener);
    result.errorCode = Main::status().stopCode;
    result.outcome = Outcome(result.exitCode, result.errorCode, scriptFailed);
    result.measures = bot.measures;
    // The handle may no longer find the component after the run; the frame counts then stay 0.
    if (const BotFrameWatch* w = watch.Get()) {
        result.frames = w->frames();
        result.lateFrames = w->lateFrames();
    }
    if (result.outcome != "ok") {
        result.lastLines.assign(lines.begin(), lines.end());
    }
    result.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    return result;
}
