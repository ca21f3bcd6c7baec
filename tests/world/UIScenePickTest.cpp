/*
 * Drives a full-screen pick window with touches and checks the callbacks it makes. The fixture
 * builds the scene, and recorders turn callbacks into text in m_calls, with the time of the call
 * at the same index in m_times. Tests project world points to the screen with ScreenOf, feed
 * touches through Input or SimulatedTouches, and run frames before comparing, because the
 * callbacks come while frames run. The callbacks and pick settings are static, so the constructor
 * resets them before it installs its own recorders.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/collision/Collider.h"
#include "engine/collision/Physics.h"
#include "engine/input/Input.h"
#include "engine/input/SimulatedTouches.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include "UnitFixture.h"
#include "ui/UIManager.h"
#include "util/MonoSingleton.h"
#include "world/UIScenePick.h"

namespace worldtest {
namespace {

using engine::Input;
using ::testing::ElementsAre;

/// The walkable floor seen by a main camera from above and behind, a full-screen pick window,
/// and the callbacks recorded as "<kind> <object> (<x>,<z>) <dx>,<dy>" (navPos rounded).
class UIScenePickTest : public UnitTest {
protected:
    UIScenePickTest() {
        MonoSingletonHost::SetReady(true);
        engine::Screen::SetResolution(1280, 720);
        UIManager::CreateRoot();
        AddMesh();
        engine::GameObject* eye = engine::GameObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        // Twelve up and twelve back, looking at the origin, gives a view tilted 45 degrees down,
        // so floor points on both sides of the origin can be aimed at.
        eye->transform()->SetPosition({0, 12, -12});
        eye->transform()->LookAt({0, 0, 0});
        m_camera = eye->AddComponent<engine::Camera>();

        engine::GameObject* window = engine::GameObject::Create("UIScenePick");
        window->SetLayer(5);
        window->AddComponent<engine::RectTransform>();
        window->AddComponent<engine::Canvas>();
        window->AddComponent<engine::GraphicRaycaster>();
        // With alpha 0 the image shows nothing, yet it still gives the raycaster a graphic to
        // find.
        window->AddComponent<engine::Image>()->SetColor({1, 1, 1, 0});
        window->AddComponent<UIScenePick>();
        // Must come before the recorders are assigned: a reset drops the callbacks, as
        // AfterResetInputNoCallbackIsCalled shows, and static state could otherwise carry over
        // from an earlier test.
        UIScenePick::ResetInput();
        // Rounding navPos to whole units hides small picking errors, so (5.98, -6.02) is recorded
        // as "(6,-6)". The kinds are string literals, so keeping the bare pointer in the inner
        // lambda is fine.
        auto record = [this](const char* kind) {
            return [this, kind](engine::GameObject* hitGo, glm::vec3 navPos, glm::vec2 delta) {
                m_calls.push_back(fmt::format("{} {} ({:.0f},{:.0f}) {:g},{:g}", kind,
                                              hitGo != nullptr ? hitGo->name() : "none", navPos.x,
                                              navPos.z, delta.x, delta.y));
                m_times.push_back(engine::Time::unscaledTime());
            };
        };
        UIScenePick::callbackDown() = record("down");
        UIScenePick::callbackUp() = record("up");
        UIScenePick::callbackClick() = record("click");
        UIScenePick::callbackDrag() = record("drag");
        Frames(1);
    }

    /// A character's capsule on the pick layer.
    engine::GameObject* Character(const std::string& name, glm::vec3 at, int layer = 8) {
        // MakeUnit's capsule stands on `at` and is 2 high, so tests aim at y = 1 to hit its
        // middle.
        engine::GameObject* go = MakeUnit(name, at)->gameObject();
        go->SetLayer(layer);
        return go;
    }
    // Drops the depth that the projection returns in z. The result depends on where the camera
    // stands at the moment of the call.
    glm::vec2 ScreenOf(glm::vec3 world) const {
        return glm::vec2(m_camera->WorldToScreenPoint(world));
    }
    // The press and the release get a frame of their own, so a tap yields down first, then up and
    // click.
    void Tap(glm::vec2 screen) {
        Input::TouchBegin(0, screen);
        Frames(1);
        Input::TouchEnd(0);
        Frames(1);
    }

    // Not owned: the camera belongs to its game object.
    engine::Camera* m_camera = nullptr;
    std::vector<std::string> m_calls;
    std::vector<float> m_times;
};

// On a character, down carries the character's position, while up and click carry the object with
// a zero position. On the ground all three carry the floor point and no object. The third point
// lies 5 pixels short of the screen height of 720, where neither is found, and the callbacks still
// come.
TEST_F(UIScenePickTest, TapsReportTheObjectTheGroundOrNothing) {
    Frames(1);
    Character("Hero", {4, 0, 4});
    Frames(1);
    struct Case {
        const char* name;
        glm::vec2 screen;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a character",
         ScreenOf({4, 1, 4}),
         {"down Hero (4,4) 0,0", "up Hero (0,0) 0,0", "click Hero (0,0) 0,0"}},
        {"the ground",
         ScreenOf({6, 0, -6}),
         {"down none (6,-6) 0,0", "up none (6,-6) 0,0", "click none (6,-6) 0,0"}},
        {"the sky",
         {640, 715},
         {"down none (0,0) 0,0", "up none (0,0) 0,0", "click none (0,0) 0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list keeps growing until cleared, so without this a case would also see the calls of
        // the one before.
        m_calls.clear();
        Tap(c.screen);
        EXPECT_EQ(m_calls, c.calls);
    }
}

// A script's tap is picked as a player's: the character, then the ground it was dragged to.
TEST_F(UIScenePickTest, SimulatedTouchesPickAsRealOnes) {
    Character("Hero", {4, 0, 4});
    Frames(1);
    ASSERT_TRUE(engine::SimulatedTouches::Tap(0, ScreenOf({4, 1, 4})));
    // Queued behind the tap on the same finger; the frames below play out both. Dragging from x =
    // 6 to x = -6 moves left on screen, so the recorded delta must begin with a minus, while its
    // exact size is left open.
    ASSERT_TRUE(engine::SimulatedTouches::Drag(0, ScreenOf({6, 0, -6}), ScreenOf({-6, 0, -6}), 1));
    Frames(5);
    using ::testing::StartsWith;
    EXPECT_THAT(m_calls,
                ElementsAre("down Hero (4,4) 0,0", "up Hero (0,0) 0,0", "click Hero (0,0) 0,0",
                            "down none (6,-6) 0,0", StartsWith("drag none (-6,-6) -"),
                            StartsWith("up none (-6,-6)"), StartsWith("click none (-6,-6)")));
}

TEST_F(UIScenePickTest, ThePlayersOwnCharacterDoesNotHideWhatLiesBehindIt) {
    Character("Enemy", {0, 0, 6});
    // At 4.8 the capsule stands in the ray's way: from the camera at (0,12,-12) to (0,1,6) the ray
    // has come down to about 1.73 when z is 4.8, below the capsule's top at 2.
    engine::GameObject* player = Character("Me", {0, 0, 4.8f});
    // The tag sets the player apart. The layer stays 8, so the plain raycast below still finds
    // this capsule.
    player->SetTag("Player");
    Frames(1);
    // The ray towards the enemy's middle passes through the player first.
    const glm::vec2 screen = ScreenOf({0, 1, 6});
    engine::RaycastHit first;
    const engine::Ray ray = m_camera->ScreenPointToRay({screen, 0});
    // Mask 256 is 1 << 8, the characters' layer. This proves the setup: if the player were not hit
    // first, the final check would pass without testing anything.
    ASSERT_TRUE(engine::Physics::Raycast(ray.origin, ray.direction, first, 100, 256));
    ASSERT_EQ(first.collider->gameObject(), player);
    Tap(screen);
    ASSERT_FALSE(m_calls.empty());
    EXPECT_THAT(m_calls.front(), ::testing::StartsWith("down Enemy"));
}

TEST_F(UIScenePickTest, WithoutAMainCameraEveryCallbackGetsNothing) {
    Character("Hero", {4, 0, 4});
    // Takes away the tag but keeps the camera, so ScreenOf still works through m_camera.
    m_camera->gameObject()->SetTag("Untagged");
    Frames(1);
    Tap(ScreenOf({4, 1, 4}));
    EXPECT_THAT(m_calls,
                ElementsAre("down none (0,0) 0,0", "up none (0,0) 0,0", "click none (0,0) 0,0"));
}

// The camera manager keeps the game's camera across scene loads: it is still the main one.
TEST_F(UIScenePickTest, AMainCameraKeptAcrossSceneLoadsStillPicks) {
    Character("Hero", {4, 0, 4});
    engine::DontDestroyOnLoad(m_camera->gameObject());
    Frames(1);
    Tap(ScreenOf({4, 1, 4}));
    EXPECT_THAT(m_calls,
                ElementsAre("down Hero (4,4) 0,0", "up Hero (0,0) 0,0", "click Hero (0,0) 0,0"));
}

TEST_F(UIScenePickTest, AfterResetInputNoCallbackIsCalled) {
    UIScenePick::ResetInput();
    EXPECT_EQ(UIScenePick::pickLayerMask(), 256);
    EXPECT_FLOAT_EQ(UIScenePick::pickDownDragGap(), 0.5f);
    Tap(ScreenOf({6, 0, -6}));
    Input::TouchBegin(0, ScreenOf({6, 0, -6}));
    // 40 frames are about 1.33 s, well past the 0.5 s after which a held finger would start to
    // repeat drags.
    Frames(40);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_TRUE(m_calls.empty());
}

// A held finger repeats its position with no movement: what the drag steers stays where the
// finger put it.
TEST_F(UIScenePickTest, AHeldFingerRepeatsDragPicksWithoutMovement) {
    const glm::vec2 at = ScreenOf({6, 0, -6});
    Input::TouchBegin(0, at);
    Frames(1);
    // Read after the frame that handled the press, as the start of the wait for the first repeat.
    const float pressed = engine::Time::unscaledTime();
    m_calls.clear();
    m_times.clear();
    Frames(30);  // one second held still
    ASSERT_GE(m_times.size(), 5u);
    // Repeats can fall only on a frame, so a time may be off by one frame of 1/30 s, plus a little
    // for float rounding. The first comes 0.5 s after the press, the later ones 0.1 s apart.
    EXPECT_NEAR(m_times[0] - pressed, 0.5f, 1.0f / 30 + 1e-4f);
    for (size_t i = 1; i < m_times.size(); ++i) {
        EXPECT_NEAR(m_times[i] - m_times[i - 1], 0.1f, 1.0f / 30 + 1e-4f);
    }
    for (const std::string& call : m_calls) {
        EXPECT_EQ(call, "drag none (6,-6) 0,0");
    }

    // Moved, then held: the toolkit's drag carries the movement, the repeats carry none.
    Input::TouchMove(0, at + glm::vec2(60, 0));
    Frames(1);
    // Discards the drag that carried the real movement. The next 12 frames, 0.4 s, leave room for
    // several repeats at 0.1 s.
    m_calls.clear();
    Frames(12);
    ASSERT_FALSE(m_calls.empty());
    for (const std::string& call : m_calls) {
        EXPECT_THAT(call, ::testing::EndsWith(" 0,0"));
    }
    Input::TouchEnd(0);
    Frames(1);
    // Discards the up and click of the release, so that whatever is recorded in the next 20 frames
    // would be a stray repeat.
    m_calls.clear();
    Frames(20);
    EXPECT_TRUE(m_calls.empty()) << "released: no more drag picks";
}

}  // namespace
}  // namespace worldtest
