#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/loop/Clock.h"

namespace engine {

class Lifecycle;
class RoutineScheduler;
class SceneManagerState;
class ResourcesState;

/// Frame time as the loop last wrote it.
struct FrameTime {
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double time = 0.0;
    double unscaledTime = 0.0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int frameCount = 0;
    bool inFixedStep = false;
    double fixedAccumulator = 0.0;
    double lastFrameStart = 0.0;
};

/// Limits of one run of the loop; 0 means none. seconds counts scaled game time.
struct RunLimits {
    int frames = 0;
    double seconds = 0.0;
};

/// The engine for one application run: the object world, the frame loop, its clock and
/// every piece of the client's state (state()). One is current per thread; engine statics
/// (Time, Application, scenes) and the host's static accessors act on it.
///
/// A frame: queued input takes effect; drain log lines from other threads; hand web results
/// over (WebWorker::Poll); Start of new components; fixed steps (FixedUpdate, then routines
/// waiting for a fixed step); Update; routines; LateUpdate; the UI update (layouts,
/// meshes); routines waiting for the end of the frame; deferred destroys; pending scene
/// loads.
class Runtime {
public:
    /// Exit code of Run when a frame or time limit stopped it.
    static constexpr int kExitStoppedByLimit = 124;

    explicit Runtime(std::unique_ptr<Clock> clock = std::make_unique<SimulatedClock>(),
                     ApplicationSettings settings = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    /// The runtime current on this thread, or nullptr.
    static Runtime* Current();

    /// One frame.
    void Tick();
    /// Frames until Application::Quit or a limit; returns the exit code.
    int Run(const RunLimits& limits = {});

    Clock& clock() { return *m_clock; }
    /// The clock as a simulated one, or nullptr when it is real.
    SimulatedClock* simulatedClock() { return dynamic_cast<SimulatedClock*>(m_clock.get()); }

    void Quit(int exitCode);
    bool quitRequested() const { return m_quitRequested; }
    /// True while the runtime is being destroyed: it no longer plays, so nothing is made on
    /// demand while its world goes.
    bool ending() const { return m_ending; }
    int exitCode() const { return m_exitCode; }
    /// Application pause and resume, forwarded to every component.
    void SetPaused(bool paused);

    FrameTime& frameTime() { return m_time; }
    Lifecycle& lifecycle() { return *m_lifecycle; }
    RoutineScheduler& routines() { return *m_routines; }
    SceneManagerState& scenes() { return *m_scenes; }
    ResourcesState& resources() { return *m_resources; }
    /// The client's state, destroyed with the runtime.
    StateStore& state() { return *m_state; }

    struct AppState {
        ApplicationSettings settings;
        std::vector<std::string> openedURLs;
        ThreadPriority backgroundLoadingPriority = ThreadPriority::BelowNormal;
        bool runInBackground = false;
        int sleepTimeout = kSleepTimeoutSystemSetting;
        int targetFrameRate = 30;
    };
    AppState& app() { return m_app; }

private:
    void AdvanceTime();
    void RunFixedSteps();

    // First made, last gone: everything below may use the client's state.
    std::unique_ptr<StateStore> m_state;
    std::unique_ptr<Clock> m_clock;
    FrameTime m_time;
    AppState m_app;
    std::unique_ptr<Lifecycle> m_lifecycle;
    std::unique_ptr<RoutineScheduler> m_routines;
    std::unique_ptr<SceneManagerState> m_scenes;
    std::unique_ptr<ResourcesState> m_resources;
    bool m_quitRequested = false;
    bool m_ending = false;
    int m_exitCode = 0;
};

}  // namespace engine
