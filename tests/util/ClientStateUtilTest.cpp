// The helpers' per-client records: singletons, the start-up component's flags and the screen
// scale are each runtime's own.

#include <barrier>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

#include "tests/support/LogCapture.h"
#include "util/MonoSingleton.h"
#include "util/ScreenTool.h"

using namespace engine;

namespace {

class Service : public MonoSingleton<Service> {
    ENGINE_COMPONENT(Service)
};
ENGINE_DEFINE_COMPONENT(Service, Behaviour)

class StartupStandIn : public MonoSingleton<StartupStandIn> {
    ENGINE_COMPONENT(StartupStandIn)
};
ENGINE_DEFINE_COMPONENT(StartupStandIn, Behaviour)

struct Seen {
    // Stays empty when the client was given no service.
    std::string serviceObject;
    bool ready = false;
    bool mainIsOwn = false;
    float scaleFactor = 0.0f;
    std::string uiCamera;
};

// A client that declares itself ready (index 0) or not (index 1), each with a scale and a
// UI camera of its own; the barrier makes both run every step before either goes on.
void RunClient(int index, std::barrier<>& sync, Seen& seen) {
    Runtime runtime;
    const std::string me = index == 0 ? "A" : "B";
    auto* main = GameObject::Create("main" + me)->AddComponent<StartupStandIn>();
    MonoSingletonHost::SetMainType(&StartupStandIn::StaticType());
    MonoSingletonHost::SetMainInstance(main);
    MonoSingletonHost::SetReady(index == 0);
    // scaleFactor() returns a reference to the current runtime's value, so it can be assigned.
    ScreenTool::scaleFactor() = index == 0 ? 0.5f : 2.0f;
    ScreenTool::SetUiCamera(GameObject::Create("camera" + me)->AddComponent<Camera>());
    // Both clients have written their records before either goes on. If the storage were shared,
    // one of them would read back the other's values below.
    sync.arrive_and_wait();
    // Made on demand only where start-up is ready: on the start-up object of that client.
    Service* service = Service::instance();
    sync.arrive_and_wait();
    // Read after the second wait, when both clients have already asked for their service.
    seen.serviceObject = service != nullptr ? service->gameObject()->name() : "";
    seen.ready = MonoSingletonHost::isReady();
    seen.mainIsOwn =
        MonoSingletonHost::mainInstance() == main && StartupStandIn::existing() == main;
    seen.scaleFactor = ScreenTool::scaleFactor();
    seen.uiCamera = ScreenTool::uiCamera()->gameObject()->name();
    // Keeps both runtimes alive until both threads have finished reading, since each is destroyed
    // when its function returns.
    sync.arrive_and_wait();
}

TEST(ClientStateUtil, TwoRuntimesOnTwoThreadsKeepTheirOwnRecords) {
    testsupport::LogCapture quiet;
    std::barrier<> sync(2);
    Seen seen[2];
    std::thread a([&] { RunClient(0, sync, seen[0]); });
    std::thread b([&] { RunClient(1, sync, seen[1]); });
    // The results are plain fields without a lock, so they may be read only after both joins.
    a.join();
    b.join();
    EXPECT_EQ(seen[0].serviceObject, "mainA");
    EXPECT_EQ(seen[1].serviceObject, "");
    EXPECT_TRUE(seen[0].ready);
    EXPECT_FALSE(seen[1].ready);
    EXPECT_TRUE(seen[0].mainIsOwn);
    EXPECT_TRUE(seen[1].mainIsOwn);
    EXPECT_FLOAT_EQ(seen[0].scaleFactor, 0.5f);
    EXPECT_FLOAT_EQ(seen[1].scaleFactor, 2.0f);
    EXPECT_EQ(seen[0].uiCamera, "cameraA");
    EXPECT_EQ(seen[1].uiCamera, "cameraB");
}

TEST(ClientStateUtil, ARuntimeAfterAnotherStartsWithNoRecords) {
    testsupport::LogCapture quiet;
    {
        // The inner scope destroys this runtime before the second is built, so the two follow each
        // other on one thread.
        Runtime first;
        auto* main = GameObject::Create("main")->AddComponent<StartupStandIn>();
        MonoSingletonHost::SetMainType(&StartupStandIn::StaticType());
        MonoSingletonHost::SetMainInstance(main);
        MonoSingletonHost::SetReady(true);
        // Proves that a service really existed in the first runtime; otherwise the null check on
        // the second would show nothing.
        ASSERT_NE(Service::instance(), nullptr);
        ScreenTool::scaleFactor() = 0.25f;
        ScreenTool::SetUiCamera(GameObject::Create("camera")->AddComponent<Camera>());
    }
    Runtime second;
    EXPECT_FALSE(MonoSingletonHost::isReady());
    EXPECT_EQ(MonoSingletonHost::mainInstance(), nullptr);
    EXPECT_FALSE(MonoSingletonHost::IsMainType(StartupStandIn::StaticType()));
    // existing() only looks, so it has to come before instance(), which may create the service.
    EXPECT_EQ(Service::existing(), nullptr);
    EXPECT_EQ(Service::instance(), nullptr) << "not ready: nothing is made";
    // The 0.25 set above is gone and the scale is back at its default of 1.
    EXPECT_FLOAT_EQ(ScreenTool::scaleFactor(), 1.0f);
    EXPECT_EQ(ScreenTool::uiCamera(), nullptr);
}

}  // namespace
