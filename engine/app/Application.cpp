/*
 * Gives static access to application and screen settings that are kept in a Runtime::AppState
 * rather than in globals. Nearly every call goes through A(), which picks the current runtime's
 * state or, without a runtime, the one in the current StateStore. Values set before a runtime
 * becomes current are therefore not the ones read through A() afterwards, unless both share the
 * same state. Screen works on the same settings as Application.
 */
#include "engine/app/Application.h"

#include "engine/app/Trace.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

namespace engine {
namespace {

// Outside any runtime (tools, tests of one class) the thread's own settings.
Runtime::AppState& A() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr ? rt->app() : StateStore::Current().Get<Runtime::AppState>();
}

}  // namespace

const ApplicationSettings& Application::settings() {
    return A().settings;
}
// Replaces the whole settings block, including the screen size, without the check in
// Screen::SetResolution. The frame rate, sleep time-out and loading priority lie outside the block
// and keep their values.
void Application::SetSettings(ApplicationSettings settings) {
    A().settings = std::move(settings);
}
const std::string& Application::persistentDataPath() {
    return A().settings.persistentDataPath;
}
const std::string& Application::builtinDataPath() {
    return A().settings.builtinDataPath;
}
// A persistent path of "/data" gives "/data/Temp". An empty one gives the relative "Temp", as
// joining would otherwise produce "/Temp" at the file system root.
std::string Application::temporaryCachePath() {
    const std::string& persistent = A().settings.persistentDataPath;
    return persistent.empty() ? std::string("Temp") : persistent + "/Temp";
}
const std::string& Application::deviceModel() {
    return A().settings.deviceModel;
}
RuntimePlatform Application::platform() {
    return A().settings.platform;
}

const char* Application::PlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new platform is not handled.
    return "LinuxPlayer";
}

NetworkReachability Application::internetReachability() {
    return A().settings.internetReachability;
}

void Application::SetInternetReachability(NetworkReachability reachability) {
    A().settings.internetReachability = reachability;
}

// Without a runtime the answer is false, even though the settings can still be read then.
bool Application::isPlaying() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr && !rt->quitRequested() && !rt->ending();
}

void Application::Quit(int exitCode) {
    Runtime* rt = Runtime::Current();
    ENGINE_FAIL_IF(rt == nullptr, , "Application.Quit: no runtime");
    Log::Info("Application.Quit({})", exitCode);
    rt->Quit(exitCode);
}

// The list belongs to the current state and grows with each call, repeated URLs included; the
// trace entry is written only while tracing is on.
void Application::OpenURL(const std::string& url) {
    Log::Info("OpenURL: {}", url);
    A().openedURLs.push_back(url);
    if (Trace::enabled()) {
        Trace::Write("url_opened", {{"url", url}});
    }
}

const std::vector<std::string>& Application::openedURLs() {
    return A().openedURLs;
}

ThreadPriority Application::backgroundLoadingPriority() {
    return A().backgroundLoadingPriority;
}
void Application::SetBackgroundLoadingPriority(ThreadPriority p) {
    A().backgroundLoadingPriority = p;
}
bool Application::runInBackground() {
    return A().runInBackground;
}
void Application::SetRunInBackground(bool run) {
    A().runInBackground = run;
}
int Application::sleepTimeout() {
    return A().sleepTimeout;
}
void Application::SetSleepTimeout(int timeout) {
    A().sleepTimeout = timeout;
}
int Application::targetFrameRate() {
    return A().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
    A().targetFrameRate = fps;
}

int Screen::width() {
    return A().settings.screenWidth;
}
int Screen::height() {
    return A().settings.screenHeight;
}

void Screen::SetResolution(int width, int height) {
    // Both sides are checked before either is stored, so 1280x0 leaves the old size whole.
    ENGINE_FAIL_IF(width <= 0 || height <= 0, , "Screen.SetResolution: {}x{} is not a size", width,
                   height);
    A().settings.screenWidth = width;
    A().settings.screenHeight = height;
}

}  // namespace engine
