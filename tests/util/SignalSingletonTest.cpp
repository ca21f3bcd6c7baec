/*
 * Covers two helpers that depend on the frame loop: a signal that coroutines can wait on, and
 * singletons that create themselves on first use. The signal tests start routines, advance the
 * runtime by whole frames and compare the frame numbers at which the waiters went on. The
 * singleton tests switch the host's readiness, main object and templates, then check where the
 * service ends up. Destroyed objects are gone only after a further frame, so those tests tick
 * before asking again.
 */
#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TemplateFields.h"

#include "tests/support/LogCapture.h"
#include "util/MonoSingleton.h"
#include "util/WaitForSignal.h"

using namespace engine;

namespace {

class FakeMain : public MonoSingleton<FakeMain> {
    ENGINE_COMPONENT(FakeMain)
};
ENGINE_DEFINE_COMPONENT(FakeMain, Behaviour)

class AudioService : public MonoSingleton<AudioService> {
    ENGINE_COMPONENT(AudioService)
public:
    int volume = 0;
    // A template that has no "volume" field leaves the value at 0.
    void ReadFields(const TemplateReader& r) override { volume = r.GetInt("volume", 0); }
};
ENGINE_DEFINE_COMPONENT(AudioService, Behaviour)

class Waiter : public Behaviour {
    ENGINE_COMPONENT(Waiter)
};
ENGINE_DEFINE_COMPONENT(Waiter, Behaviour)

class SignalSingletonTest : public ::testing::Test {
protected:
    // Registering the type lets a template create the component from its name. The body runs after
    // the runtime member has been built.
    SignalSingletonTest() {
        ComponentRegistry::Add<AudioService>();
        Application::SetTargetFrameRate(10);
        MonoSingletonHost::SetMainType(&FakeMain::StaticType());
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    // Adding the component is not enough for the host; the instance is handed to it explicitly.
    FakeMain* PlaceMain() {
        auto* main = GameObject::Create("Main")->AddComponent<FakeMain>();
        MonoSingletonHost::SetMainInstance(main);
        return main;
    }

    testsupport::LogCapture m_log;
    Runtime m_runtime;
};

// The signal is taken by value, so the suspended coroutine keeps it alive. The vector is only
// pointed to and must exist until the routine has finished.
Routine WaitOn(std::shared_ptr<WaitForSignal> signal, std::vector<int>* frames) {
    co_await signal;
    frames->push_back(Time::frameCount());
}

TEST_F(SignalSingletonTest, SharedDoneSignalCostsNoFrameAndCannotBeChanged) {
    auto* waiter = GameObject::Create("w")->AddComponent<Waiter>();
    std::vector<int> frames;
    Frames(1);
    waiter->StartRoutine(WaitOn(WaitForSignal::done(), &frames));
    // No tick happened since the start, so the routine ran to its end inside StartRoutine, still
    // in frame 1.
    EXPECT_THAT(frames, ::testing::ElementsAre(1));
    // done() is one object shared by all callers, so a change would reach other waiters. Each of
    // the three setters is ignored and logs one warning.
    WaitForSignal::done()->SetIsDone(false);
    WaitForSignal::done()->SetError(std::string("x"));
    WaitForSignal::done()->SetCurrent(3);
    EXPECT_TRUE(WaitForSignal::done()->isDone());
    EXPECT_FALSE(WaitForSignal::done()->error().has_value());
    EXPECT_FALSE(WaitForSignal::done()->Current().has_value());
    EXPECT_EQ(m_log.Count(LogType::Warning), 3u);
}

Routine Setter(std::shared_ptr<WaitForSignal> signal) {
    signal->Complete(42);
    // Nothing here suspends; co_return is what makes the function a coroutine.
    co_return;
}

// The waiter is already suspended when Setter completes the signal in frame 1. Completing does not
// resume it directly, so it goes on in frame 2.
TEST_F(SignalSingletonTest, SignalSetInTheSameFrameReleasesTheWaiterAtTheNextPoll) {
    auto* waiter = GameObject::Create("w")->AddComponent<Waiter>();
    auto signal = std::make_shared<WaitForSignal>();
    std::vector<int> frames;
    Frames(1);
    waiter->StartRoutine(WaitOn(signal, &frames));
    waiter->StartRoutine(Setter(signal));
    EXPECT_TRUE(frames.empty());
    Frames(1);
    EXPECT_THAT(frames, ::testing::ElementsAre(2));
    EXPECT_EQ(std::any_cast<int>(signal->Current()), 42);
}

// Started in frame 1, it resumes in frames 2 and 3 and completes the signal in the latter.
Routine ShowWindow(std::shared_ptr<WaitForSignal> signal) {
    co_await NextFrame{};
    co_await NextFrame{};
    signal->Complete(std::string("window"));
}

TEST_F(SignalSingletonTest, RunningRoutineInCurrentIsWaitedOnFirst) {
    auto* waiter = GameObject::Create("w")->AddComponent<Waiter>();
    auto signal = std::make_shared<WaitForSignal>();
    std::vector<int> frames;
    Frames(1);
    // The signal's Current first holds the running routine, and Complete then replaces it with the
    // string. The waiter goes on in frame 3, the same frame in which the routine ends.
    signal->SetCurrent(waiter->StartRoutine(ShowWindow(signal)));
    waiter->StartRoutine(WaitOn(signal, &frames));
    Frames(2);
    EXPECT_THAT(frames, ::testing::ElementsAre(3));
    EXPECT_EQ(std::any_cast<std::string>(signal->Current()), "window");
}

// Having a main object is not enough: until SetReady(true), instance() returns null and creates
// nothing.
TEST_F(SignalSingletonTest, NoServiceIsCreatedBeforeReady) {
    PlaceMain();
    EXPECT_EQ(AudioService::instance(), nullptr);
    EXPECT_EQ(GameObject::Find("AudioService"), nullptr);
}

TEST_F(SignalSingletonTest, ServiceComesFromItsTemplateOrElseJoinsMain) {
    FakeMain* main = PlaceMain();
    MonoSingletonHost::SetReady(true);
    AudioService* added = AudioService::instance();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->gameObject(), main->gameObject());
    // The component is removed by the next frame. Without that tick the old service would still be
    // there when instance() is called again.
    Destroy(added);
    Frames(1);
    // The template is stored under the class name, and once it exists it takes precedence over
    // joining the main object.
    Resources::AddTemplate("AudioService", Template::Parse(R"({"name": "AudioService",
        "components": [{"type": "AudioService", "fields": {"volume": 5}}]})",
                                                           "AudioService"));
    AudioService* fromTemplate = AudioService::instance();  // destroyed: a fresh one
    ASSERT_NE(fromTemplate, nullptr);
    EXPECT_NE(fromTemplate->gameObject(), main->gameObject());
    EXPECT_EQ(fromTemplate->volume, 5);
    // The object made from the template sits in the scene that survives scene loads.
    EXPECT_EQ(fromTemplate->gameObject()->sceneHandle(),
              SceneManager::dontDestroyOnLoadScene().handle());
    EXPECT_EQ(AudioService::instance(), fromTemplate);
}

TEST_F(SignalSingletonTest, WithoutMainTheServiceGetsItsOwnObject) {
    MonoSingletonHost::SetReady(true);
    AudioService* s = AudioService::instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->gameObject()->name(), "AudioService");
}

// The record falls back to an older live instance when the newest is destroyed: second gives way
// to first. Destroying first, after third has taken the record, changes nothing.
TEST_F(SignalSingletonTest, DestroyingASecondInstanceKeepsTheRecordOfTheLiveOne) {
    auto* first = GameObject::Create("a")->AddComponent<AudioService>();
    auto* second = GameObject::Create("b")->AddComponent<AudioService>();
    EXPECT_EQ(AudioService::instance(), second);  // the newer one takes the record
    Destroy(second);
    Frames(1);
    EXPECT_EQ(AudioService::instance(), first);
    auto* third = GameObject::Create("c")->AddComponent<AudioService>();
    Destroy(first);  // not the recorded one
    Frames(1);
    EXPECT_EQ(AudioService::instance(), third);
}

}  // namespace
