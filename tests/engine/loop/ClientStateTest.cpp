// A client's state is its runtime's: two runtimes on two threads at once each see only their
// own world, and a runtime made after another on the same thread starts as the first did,
// with nothing reset by hand.

#include <barrier>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Trace.h"
#include "engine/core/Handle.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

Canvas* MakeCanvas(const std::string& name) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    auto* canvas = go->AddComponent<Canvas>();
    go->AddComponent<GraphicRaycaster>();
    return canvas;
}

std::vector<std::string> TraceEvents(const std::filesystem::path& path) {
    std::vector<std::string> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        events.push_back(nlohmann::json::parse(line).value("event", ""));
    }
    return events;
}

// What one client saw, read on its own thread while the other client was running too.
struct Seen {
    bool ownObjectFound = false;
    bool otherObjectFound = false;
    bool otherIdIsOwnOrNone = false;
    size_t liveObjects = 0;
    bool spaceHeld = false;
    int touches = 0;
    int firstRenderOrder = 0;
    size_t raycasters = 0;
    std::string currentEventSystem;
    std::vector<std::string> logLines;
    const Font* font = nullptr;
    ObjectId fontId = 1;
};

// Client index runs with a world of its own. The barrier points make every step run on
// both threads before either goes on, so both runtimes live through all of them.
void RunClient(int index, std::barrier<>& sync, ObjectId* heroIds,
               const std::filesystem::path& tracePath, Seen& seen) {
    const std::string me = index == 0 ? "A" : "B";
    const std::string other = index == 0 ? "B" : "A";
    sync.arrive_and_wait();  // both runtimes start at once: the type registries fill together
    {
        Runtime runtime;
        const int listener = Log::AddListener([&](const std::string& message, const std::string&,
                                                  LogType) { seen.logLines.push_back(message); });
        EXPECT_TRUE(Trace::Open(tracePath.string()));
        GameObject* hero = GameObject::Create("hero" + me);
        heroIds[index] = hero->instanceId();
        for (int i = 0; i <= index; ++i) {
            MakeCanvas("canvas" + me + std::to_string(i));
        }
        seen.firstRenderOrder =
            GameObject::Find("canvas" + me + "0")->GetComponent<Canvas>()->renderOrder();
        GameObject::Create("events" + me)->AddComponent<EventSystem>();
        if (index == 0) {
            Input::SetKey(KeyCode::Space, true);
        } else {
            Input::TouchBegin(1, {10, 10});
            Input::TouchBegin(2, {20, 20});
        }
        Log::Info("line of {}", me);
        Trace::Write("event_of_" + me);
        runtime.Tick();
        sync.arrive_and_wait();

        seen.ownObjectFound = GameObject::Find("hero" + me) != nullptr;
        seen.otherObjectFound = GameObject::Find("hero" + other) != nullptr;
        // The other client's id means nothing here: it names none of this world's objects,
        // or, by chance of equal slots, this client's own hero.
        Object* byOtherId = ObjectDB::Find(heroIds[1 - index]);
        seen.otherIdIsOwnOrNone = byOtherId == nullptr || byOtherId == hero;
        seen.liveObjects = ObjectDB::liveCount();
        seen.spaceHeld = Input::GetKey(KeyCode::Space);
        seen.touches = Input::touchCount();
        seen.raycasters = GraphicRaycaster::All().size();
        EventSystem* current = EventSystem::current();
        seen.currentEventSystem = current != nullptr ? current->gameObject()->name() : "";
        seen.font = Font::GetDefault().get();
        seen.fontId = Font::GetDefault()->instanceId();
        sync.arrive_and_wait();  // neither runtime goes before both have looked
        Log::RemoveListener(listener);
    }
}

TEST(ClientState, TwoRuntimesOnTwoThreadsSeeOnlyTheirOwnWorld) {
    testsupport::LogCapture quiet;
    testsupport::TempDir dir;
    std::barrier<> sync(2);
    ObjectId heroIds[2] = {0, 0};
    Seen seen[2];
    const std::filesystem::path traces[2] = {dir.path() / "a.jsonl", dir.path() / "b.jsonl"};
    std::thread a([&] { RunClient(0, sync, heroIds, traces[0], seen[0]); });
    std::thread b([&] { RunClient(1, sync, heroIds, traces[1], seen[1]); });
    a.join();
    b.join();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "client A" : "client B");
        EXPECT_TRUE(seen[i].ownObjectFound);
        EXPECT_FALSE(seen[i].otherObjectFound);
        EXPECT_TRUE(seen[i].otherIdIsOwnOrNone);
        EXPECT_EQ(seen[i].firstRenderOrder, 1) << "each client counts its own canvases";
        EXPECT_EQ(seen[i].raycasters, static_cast<size_t>(i + 1));
        EXPECT_EQ(seen[i].currentEventSystem, i == 0 ? "eventsA" : "eventsB");
        EXPECT_EQ(seen[i].logLines, std::vector<std::string>{i == 0 ? "line of A" : "line of B"});
        EXPECT_EQ(TraceEvents(traces[i]),
                  std::vector<std::string>{i == 0 ? "event_of_A" : "event_of_B"});
        // Fonts are shared on purpose: one cache, in no client's object table.
        EXPECT_EQ(seen[i].font, seen[0].font);
        EXPECT_EQ(seen[i].fontId, 0u);
    }
    // Hero, two or three canvas objects and their components, the event system.
    EXPECT_LT(seen[0].liveObjects, seen[1].liveObjects);
    EXPECT_TRUE(seen[0].spaceHeld);
    EXPECT_EQ(seen[0].touches, 0);
    EXPECT_FALSE(seen[1].spaceHeld);
    EXPECT_EQ(seen[1].touches, 2);
    EXPECT_TRUE(quiet.lines().empty()) << "no client's line reaches the thread of neither";
}

TEST(ClientState, ARuntimeAfterAnotherOnTheSameThreadStartsClean) {
    testsupport::TempDir dir;
    const std::filesystem::path trace = dir.path() / "first.jsonl";
    std::vector<std::string> firstLines;
    {
        Runtime first;
        Log::AddListener([&](const std::string& message, const std::string&, LogType) {
            firstLines.push_back(message);
        });
        ASSERT_TRUE(Trace::Open(trace.string()));
        MakeCanvas("canvas");
        GameObject::Create("events")->AddComponent<EventSystem>();
        auto sprite = std::make_shared<Sprite>("btn", nullptr, Sprite::Rect{0, 0, 4, 4}, 2, 2);
        Image::SetSpriteResolver([sprite](const std::string&) { return sprite; });
        Input::SetKey(KeyCode::Space, true);
        Input::TouchBegin(1, {5, 5});
        first.Tick();
        Input::SetKey(KeyCode::Return, true);  // queued for a frame that never comes
        ASSERT_TRUE(Input::GetKey(KeyCode::Space));
        ASSERT_NE(EventSystem::current(), nullptr);
        Log::Info("first");
        Trace::Write("first_event");
    }
    EXPECT_EQ(firstLines, std::vector<std::string>{"first"});
    EXPECT_EQ(TraceEvents(trace), std::vector<std::string>{"first_event"});

    Runtime second;
    EXPECT_EQ(ObjectDB::liveCount(), 0u);
    EXPECT_FALSE(Trace::enabled());
    EXPECT_EQ(EventSystem::current(), nullptr);
    EXPECT_TRUE(GraphicRaycaster::All().empty());
    EXPECT_EQ(MakeCanvas("canvas")->renderOrder(), 1);
    second.Tick();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
    EXPECT_EQ(Input::touchCount(), 0);
    // The first client's resolver went with it: a template's sprite name stays unresolved.
    RectTransform* rt = RectTransform::Create("Image", nullptr);
    auto* image = rt->gameObject()->AddComponent<Image>();
    image->SetSprite(std::make_shared<Sprite>("btn", nullptr, Sprite::Rect{0, 0, 4, 4}, 2, 2));
    auto* copy = Instantiate(*rt->gameObject())->GetComponent<Image>();
    EXPECT_EQ(copy->sprite(), nullptr);
    EXPECT_EQ(copy->spriteName(), "btn");
    Log::Info("second");
    EXPECT_EQ(firstLines, std::vector<std::string>{"first"}) << "its listener went with it";
}

}  // namespace
