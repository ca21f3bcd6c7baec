#pragma once

#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer };
enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};
enum class ThreadPriority { Low, BelowNormal, Normal, High };

/// Screen sleep time-outs (seconds otherwise).
inline constexpr int kSleepTimeoutNeverSleep = -1;
inline constexpr int kSleepTimeoutSystemSetting = -2;

/// What the host is told about its device and folders. Settings, never fixed paths.
struct ApplicationSettings {
    std::string persistentDataPath;
    /// The built-in data folder that ships with the application.
    std::string builtinDataPath;
    /// The folder of built-in resources (templates and text assets).
    std::string resourcesPath;
    std::string deviceModel = "headless";
    RuntimePlatform platform = RuntimePlatform::Android;
    NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    int screenWidth = 1280;
    int screenHeight = 720;
};

/// The running application: options, quit, URLs, device facts. Main thread.
class Application {
public:
    /// The running runtime's settings; a runtime starts with those it was given.
    static const ApplicationSettings& settings();
    static void SetSettings(ApplicationSettings settings);

    static const std::string& persistentDataPath();
    static const std::string& builtinDataPath();
    /// The folder for files the app may lose at any time: "Temp" in the persistent folder.
    static std::string temporaryCachePath();
    static const std::string& deviceModel();
    static RuntimePlatform platform();
    static const char* PlatformName(RuntimePlatform platform);
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    /// A runtime exists, has not been told to quit and is not being destroyed.
    static bool isPlaying();
    /// Ends the frame loop after the current frame with this exit code.
    static void Quit(int exitCode = 0);

    /// Headless: the URL is recorded and logged, nothing is opened.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& openedURLs();

    static ThreadPriority backgroundLoadingPriority();
    static void SetBackgroundLoadingPriority(ThreadPriority priority);
    static bool runInBackground();
    static void SetRunInBackground(bool run);
    /// Seconds, or kSleepTimeoutNeverSleep / kSleepTimeoutSystemSetting.
    static int sleepTimeout();
    static void SetSleepTimeout(int timeout);
    /// Frames per second the real clock paces at; 0 or less runs as fast as possible.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
};

/// Screen size in pixels.
class Screen {
public:
    static int width();
    static int height();
    static void SetResolution(int width, int height);
};

}  // namespace engine
