#include "engine/loop/Runtime.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/camerapath/CameraPathPlayer.h"
#include "engine/collision/Colliders.h"
#include "engine/collision/Physics.h"
#include "engine/collision/Rigidbody.h"
#include "engine/input/Input.h"
#include "engine/input/SimulatedTouches.h"
#include "engine/log/Log.h"
#include "engine/loop/IoInFlight.h"
#include "engine/loop/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/RenderModule.h"
#include "engine/render/Snapshot.h"
#include "engine/resources/ResourcesState.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneManagerState.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/UiModule.h"
#include "engine/web/WebWorker.h"

namespace engine {
namespace {

thread_local Runtime* t_current = nullptr;

// Fixed steps one frame may run; past this the physics clock gives up catching up.
constexpr int kMaxFixedStepsPerFrame = 8;

}  // namespace

Runtime::Runtime(std::unique_ptr<Clock> clock, ApplicationSettings settings)
    : m_state(std::make_unique<StateStore>()),
      m_clock(clock ? std::move(clock) : std::make_unique<SimulatedClock>()) {
    if (t_current != nullptr) {
        Log::Error("a runtime is already running; the new one replaces it as current");
    }
    t_current = this;
    StateStore::SetCurrent(m_state.get());
    if (SimulatedClock* simulated = simulatedClock()) {
        simulated->WatchIo(IoInFlight::Current());
    }
    m_app.settings = std::move(settings);
    m_lifecycle.reset(new Lifecycle());
    m_routines.reset(new RoutineScheduler());
    m_scenes = std::make_unique<SceneManagerState>();
    m_resources = std::make_unique<ResourcesState>(m_app.settings.resourcesPath);
    static std::once_flag s_engineTypes;
    std::call_once(s_engineTypes, [] {
        ComponentRegistry::Add<Transform>();
        ComponentRegistry::Add<Animator>();
        ComponentRegistry::Add<CameraPathPlayer>();
        RenderModule::Install();
        ComponentRegistry::Add<NavMeshAgent>();
        ComponentRegistry::Add<NavMeshSurface>();
        ComponentRegistry::Add<Rigidbody>();
        ComponentRegistry::Add<BoxCollider>();
        ComponentRegistry::Add<SphereCollider>();
        ComponentRegistry::Add<CapsuleCollider>();
        ComponentRegistry::Add<MeshCollider>();
        ComponentRegistry::Add<AudioSource>();
        ComponentRegistry::Add<AudioListener>();
        ComponentRegistry::Add<ParticleSystem>();
        ComponentRegistry::Add<ParticleSystemRenderer>();
    });
    UiModule::Install();
    m_time.lastFrameStart = m_clock->Now();
}

Runtime::~Runtime() {
    m_ending = true;
    // Everything goes while this is still the current runtime, so hooks can reach it.
    // A destroy hook can start a routine and stopping a routine runs its cleanup, which can
    // make objects again: go round until neither is left (a bounded number of times, as a
    // hook could keep making more).
    const auto worldIsEmpty = [this] {
        for (const auto& scene : m_scenes->scenes) {
            if (!scene->roots.empty()) {
                return false;
            }
        }
        return m_routines->runningCount() == 0;
    };
    for (int round = 0; round < 16 && (round == 0 || !worldIsEmpty()); ++round) {
        m_lifecycle->DestroyAll();
        m_routines->StopAll();
    }
    m_routines.reset();
    m_scenes.reset();
    m_resources.reset();
    m_lifecycle.reset();
    Log::Drain();
    // The state goes while this runtime is still current: a state's destructor may reach
    // other state of the same client.
    if (t_current == this) {
        m_state.reset();
        StateStore::SetCurrent(nullptr);
        t_current = nullptr;
    } else {
        StateStore::Scope scope(*m_state);
        m_state.reset();
    }
}

Runtime* Runtime::Current() {
    return t_current;
}

void Runtime::AdvanceTime() {
    const int fps = m_app.targetFrameRate;
    const double now = m_clock->NextFrame(fps > 0 ? 1.0 / fps : 0.0);
    const double unscaled = std::max(0.0, now - m_time.lastFrameStart);
    m_time.lastFrameStart = now;
    const double clamped = std::min(unscaled, static_cast<double>(m_time.maximumDeltaTime));
    m_time.unscaledDeltaTime = static_cast<float>(unscaled);
    m_time.unscaledTime += unscaled;
    m_time.deltaTime = static_cast<float>(clamped * m_time.timeScale);
    m_time.time += clamped * m_time.timeScale;
    m_time.fixedAccumulator += clamped * m_time.timeScale;
    ++m_time.frameCount;
}

void Runtime::RunFixedSteps() {
    int steps = 0;
    const double step = m_time.fixedDeltaTime;
    // The tolerance keeps a frame of exactly one step (0.1 s in double against 0.1f) from
    // slipping its step to the next frame.
    while (m_time.fixedAccumulator + 1e-7 >= step && steps < kMaxFixedStepsPerFrame) {
        m_time.fixedAccumulator -= step;
        ++steps;
        m_time.inFixedStep = true;
        m_lifecycle->RunFixedUpdate();
        Physics::Simulate(static_cast<float>(step));
        m_routines->OnFixedStep();
        m_routines->RunPass(RoutineScheduler::Pass::FixedStep);
        m_time.inFixedStep = false;
    }
    if (steps == kMaxFixedStepsPerFrame) {
        m_time.fixedAccumulator = std::min(m_time.fixedAccumulator, step);
    }
}

void Runtime::Tick() {
    AdvanceTime();
    // The sound of the time since the last frame, as the last frame left the sources.
    AudioMixer::Advance(m_time.unscaledTime);
    SimulatedTouches::Deliver();
    Input::BeginFrame();
    Log::Drain();
    WebWorker::Poll();
    m_lifecycle->RunStarts();
    RunFixedSteps();
    m_lifecycle->RunUpdate();
    m_routines->RunPass(RoutineScheduler::Pass::Update);
    m_lifecycle->RunLateUpdate();
    CanvasUpdateRegistry::PerformUpdate();
    Snapshot::OnFrameEnd();
    m_routines->RunPass(RoutineScheduler::Pass::EndOfFrame);
    m_lifecycle->ProcessDestroys();
    SceneManager::ApplyPending();
}

int Runtime::Run(const RunLimits& limits) {
    const double startTime = m_time.time;
    int frames = 0;
    while (!m_quitRequested) {
        Tick();
        ++frames;
        if (m_quitRequested) {
            break;
        }
        if ((limits.frames > 0 && frames >= limits.frames) ||
            (limits.seconds > 0.0 && m_time.time - startTime >= limits.seconds)) {
            return kExitStoppedByLimit;
        }
    }
    m_lifecycle->BroadcastApplicationQuit();
    return m_exitCode;
}

void Runtime::Quit(int exitCode) {
    if (!m_quitRequested) {
        m_quitRequested = true;
        m_exitCode = exitCode;
    }
}

void Runtime::SetPaused(bool paused) {
    m_lifecycle->BroadcastApplicationPause(paused);
}

}  // namespace engine
