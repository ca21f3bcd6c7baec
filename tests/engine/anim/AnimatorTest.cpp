/*
 * Tests animation playback from JSON text to the values a component receives. Controllers and
 * clips are parsed first, then an Animator on a game object is stepped by hand with Update, or
 * through the runtime's frames where the game's time scale matters. Two fixtures share this
 * pattern: one uses clips with events and parameter-driven transitions, the other clips with
 * curves. Times are mostly checked as normalized time, that is, elapsed time over clip length,
 * with whole numbers counting finished plays. The parser tests feed damaged text and expect null
 * plus a message naming the fault.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/anim/AnimatedFloatTarget.h"
#include "engine/anim/Animator.h"
#include "engine/archive/BundleAssets.h"
#include "engine/core/StringHash.h"
#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"

#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;

// A threshold may be a state's full path instead of a number; it then compares equal to that
// path's hash, which is how setting "index" to a hash selects a state. Jump runs at double speed,
// which the speed test relies on.
const char* kController = R"({
  "parameters": [{"name": "index", "type": "Int"}],
  "layers": [{
    "name": "Base Layer",
    "defaultState": "Idle",
    "states": [
      {"name": "Idle", "clip": "idle"},
      {"name": "Run", "clip": "run"},
      {"name": "Jump", "clip": "jump", "speed": 2}
    ],
    "anyStateTransitions": [
      {"to": "Idle", "duration": 0.2, "conditions": [{"parameter": "index", "mode": "Equals", "threshold": "Base Layer.Idle"}]},
      {"to": "Run", "duration": 0.2, "conditions": [{"parameter": "index", "mode": "Equals", "threshold": "Base Layer.Run"}]},
      {"to": "Jump", "conditions": [{"parameter": "index", "mode": "Equals", "threshold": "Base Layer.Jump"}]}
    ]
  }]
})";

// A Hero object whose Animator runs the controller above on three clips: idle (1 s, loops), run
// (0.5 s, loops, one event half way) and jump (1 s, plays once). Functions called by clip events
// are collected by name in m_events.
class AnimatorTest : public EngineTest {
protected:
    AnimatorTest() {
        m_clips["idle"] = std::make_shared<AnimationClip>("idle", 1.0f, true,
                                                          std::vector<engine::AnimationEvent>{});
        m_clips["run"] = std::make_shared<AnimationClip>(
            "run", 0.5f, true,
            std::vector<engine::AnimationEvent>{{0.5f, "OnStep", 0, 0.0f, "", 0}});
        m_clips["jump"] = std::make_shared<AnimationClip>("jump", 1.0f, false,
                                                          std::vector<engine::AnimationEvent>{});
        std::string error;
        // Parse asks the lookup for clips while it reads the states, so m_clips has to be filled
        // before this call.
        m_controller = AnimatorController::Parse(kController, "unit.controller", Lookup(), &error);
        EXPECT_NE(m_controller, nullptr) << error;
        m_animator = engine::GameObject::Create("Hero")->AddComponent<Animator>();
        m_animator->SetController(m_controller);
        m_animator->onEvent +=
            [this](const engine::AnimationEvent& e) { m_events.push_back(e.functionName); };
    }

    // The returned function captures this and reads m_clips when called, so it must not outlive
    // the fixture. An unknown name gives null, which Parse turns into an error.
    AnimatorController::ClipLookup Lookup() {
        return [this](std::string_view name) -> std::shared_ptr<const AnimationClip> {
            const auto it = m_clips.find(std::string(name));
            return it != m_clips.end() ? it->second : nullptr;
        };
    }

    // Full path hash of layer 0's current state; while a fade is running this is still the state
    // being left.
    int32_t Current() const { return m_animator->GetCurrentAnimatorStateInfo(0).fullPathHash; }

    std::map<std::string, std::shared_ptr<AnimationClip>> m_clips;
    std::shared_ptr<AnimatorController> m_controller;
    Animator* m_animator = nullptr;
    std::vector<std::string> m_events;
};

// Content authors and scripts compute the same numbers: CRC-32 read as a signed number.
TEST_F(AnimatorTest, HashesAreTheCrcOfTheTextAsASignedNumber) {
    EXPECT_EQ(Animator::StringToHash("index"), -2139920639);
    EXPECT_EQ(Animator::StringToHash("Base Layer.Idle"), 1432961145);
    EXPECT_EQ(Animator::StringToHash(""), 0);
}

TEST_F(AnimatorTest, StartsInTheDefaultStateAndLoopsByTheClip) {
    const engine::AnimatorStateInfo idle = m_animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(idle.fullPathHash, Animator::StringToHash("Base Layer.Idle"));
    EXPECT_EQ(idle.shortNameHash, Animator::StringToHash("Idle"));
    EXPECT_TRUE(idle.loop);
    EXPECT_FLOAT_EQ(idle.length, 1.0f);
    // The time is not wrapped for a looping clip: 2.5 s of a 1 s clip reads as 2.5, two whole
    // plays and a half.
    m_animator->Update(2.5f);
    EXPECT_FLOAT_EQ(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5f);
}

TEST_F(AnimatorTest, AnIntegerParameterCrossFadesIntoTheStateItNames) {
    m_animator->SetInteger(Animator::StringToHash("index"),
                           Animator::StringToHash("Base Layer.Run"));
    // The condition on "index" is met in this same update, and its 0.1 s already counts towards
    // the 0.2 s fade, hence 0.5.
    m_animator->Update(0.1f);
    EXPECT_TRUE(m_animator->IsInTransition(0));
    EXPECT_NEAR(m_animator->GetAnimatorTransitionInfo(0).normalizedTime, 0.5f, 1e-5f);
    EXPECT_EQ(Current(), Animator::StringToHash("Base Layer.Idle"));  // the source, mid-fade
    EXPECT_EQ(m_animator->GetNextAnimatorStateInfo(0).fullPathHash,
              Animator::StringToHash("Base Layer.Run"));
    // This completes the 0.2 s fade, and only now does Run become the current state.
    m_animator->Update(0.1f);
    EXPECT_FALSE(m_animator->IsInTransition(0));
    EXPECT_EQ(Current(), Animator::StringToHash("Base Layer.Run"));
    // Run went on through the fade: 0.2 s of a 0.5 s clip.
    EXPECT_NEAR(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f, 1e-5f);
    // The parameter still names Run: no fade into the state it is in.
    m_animator->Update(0.1f);
    EXPECT_FALSE(m_animator->IsInTransition(0));
}

TEST_F(AnimatorTest, StateSpeedAndAnimatorSpeedScaleTime) {
    m_animator->Play(Animator::StringToHash("Base Layer.Jump"));
    m_animator->SetSpeed(0.5f);
    m_animator->Update(0.5f);  // 0.5 s × 0.5 × state speed 2 of a 1 s clip
    EXPECT_NEAR(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-5f);
    // Adds 1.0 s × 0.5 × 2 = 1.0 play to the 0.5 already reached.
    m_animator->Update(1.0f);
    // A one-shot keeps counting past its end, so callers can tell it has played.
    EXPECT_NEAR(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.5f, 1e-5f);
}

TEST_F(AnimatorTest, PlayFromATimeAndCrossFade) {
    // The short name "Run" finds the state as well as its full path does, here with layer -1. The
    // last argument is a normalized time, so play starts a quarter of the way in.
    m_animator->Play(Animator::StringToHash("Run"), -1, 0.25f);
    EXPECT_EQ(Current(), Animator::StringToHash("Base Layer.Run"));
    EXPECT_FLOAT_EQ(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
    // The fade is under way as soon as this returns, before any update. One update as long as the
    // whole 0.5 s then finishes it.
    m_animator->CrossFade(Animator::StringToHash("Base Layer.Jump"), 0.5f);
    EXPECT_TRUE(m_animator->IsInTransition(0));
    m_animator->Update(0.5f);
    EXPECT_EQ(Current(), Animator::StringToHash("Base Layer.Jump"));
}

TEST_F(AnimatorTest, UnknownStatesAndParametersAreWarningsThatChangeNothing) {
    m_animator->Play(Animator::StringToHash("Base Layer.Swim"));
    m_animator->SetInteger(Animator::StringToHash("speed"), 3);
    EXPECT_EQ(Current(), Animator::StringToHash("Base Layer.Idle"));
    // One warning from Play and one from SetInteger. The count is taken before the read below, so
    // it covers just those two calls.
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 2u);
    EXPECT_EQ(m_animator->GetInteger(Animator::StringToHash("speed")), 0);
}

TEST_F(AnimatorTest, ClipEventsFireOncePerPlayAtTheirNormalizedTime) {
    m_animator->Play(Animator::StringToHash("Base Layer.Run"));
    // Run's clip lasts 0.5 s, so 0.2 s is 0.4 of a play, short of the event at 0.5.
    m_animator->Update(0.2f);  // 0.4
    EXPECT_TRUE(m_events.empty());
    m_animator->Update(0.1f);  // 0.6: passes 0.5
    EXPECT_THAT(m_events, testing::ElementsAre("OnStep"));
    // The total is now 1.3 s, or 2.6 plays. One large step still fires the event for both plays
    // whose mid-point it passes, giving three with the earlier one.
    m_animator->Update(1.0f);  // 2.6: passes 1.5 and 2.5
    EXPECT_EQ(m_events.size(), 3u);
}

TEST_F(AnimatorTest, TheControllerComesFromATemplateFieldByAssetName) {
    m_controller->SetName("hero.controller");
    // Registered before Instantiate, because the template holds only the name "hero.controller"
    // and the Animator's field is resolved to the asset when the object is built.
    engine::BundleAssets::Add(m_controller);
    auto tree = engine::Template::Parse(
        R"({"name": "Model", "components": [{"type": "Animator", "fields": {"controller": "hero.controller"}}]})",
        "model");
    ASSERT_NE(tree, nullptr);
    engine::GameObject* model = engine::Instantiate(*tree);
    Animator* animator = model->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->controller(), m_controller);
    // Pairs with the Add above, so the name does not stay registered after the test.
    engine::BundleAssets::Remove("hero.controller");
}

// One damaged controller text: why labels a failing case in the test output, and message is a part
// of the error that Parse must report.
struct BadController {
    const char* why;
    const char* text;
    const char* message;
};

class ControllerParseTest : public EngineTest, public testing::WithParamInterface<BadController> {};

TEST_P(ControllerParseTest, IsRefusedWithAReason) {
    const BadController& c = GetParam();
    std::string error;
    // Knows no clip at all. Only the "missing clip" case names one; the others leave "clip" out,
    // so that their own fault is what gets reported.
    const auto clips = [](std::string_view) -> std::shared_ptr<const AnimationClip> {
        return nullptr;
    };
    EXPECT_EQ(AnimatorController::Parse(c.text, "bad", clips, &error), nullptr) << c.why;
    EXPECT_THAT(error, testing::HasSubstr(c.message)) << c.why;
}

// An empty "states" list is refused with the same words as one that is not a list. A controller
// added here should have a single fault, since the test looks for one message.
INSTANTIATE_TEST_SUITE_P(
    Damaged, ControllerParseTest,
    testing::Values(
        BadController{"not JSON", "{", "is not a JSON object"},
        BadController{"no layers", "{}", "\"layers\" is not a list"},
        BadController{"empty layer", R"({"layers": [{"name": "L", "states": []}]})",
                      "\"states\" is not a list"},
        BadController{"missing clip",
                      R"({"layers": [{"name": "L", "states": [{"name": "A", "clip": "x"}]}]})",
                      "no clip \"x\""},
        BadController{
            "unknown destination",
            R"({"layers": [{"name": "L", "states": [{"name": "A"}], "anyStateTransitions": [{"to": "B"}]}]})",
            "unknown state \"B\""},
        BadController{
            "unknown parameter",
            R"({"layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "p"}]}]}]}]})",
            "unknown parameter \"p\""},
        BadController{"wrong kind", R"({"layers": [{"name": 3, "states": [{"name": "A"}]}]})",
                      "\"name\" is not a text"},
        BadController{"duplicate state",
                      R"({"layers": [{"name": "L", "states": [{"name": "A"}, {"name": "A"}]}]})",
                      "listed twice"},
        BadController{
            "bad duration",
            R"({"layers": [{"name": "L", "states": [{"name": "A"}], "anyStateTransitions": [{"to": "A", "duration": -1}]}]})",
            "\"duration\" is -1"}));

// Records what the clips' curves set on its object.
class CurveTarget : public engine::Behaviour, public engine::AnimatedFloatTarget {
    ENGINE_COMPONENT(CurveTarget)

public:
    // Accepts any property name and keeps just the last value written, so a test sees the latest
    // sample and no history.
    bool SetAnimatedFloat(std::string_view property, float value) override {
        values[std::string(property)] = value;
        return true;
    }
    std::map<std::string, float> values;
};
ENGINE_DEFINE_COMPONENT(CurveTarget, engine::Behaviour)

const char* kCurveController = R"({
  "layers": [{"name": "Base Layer", "defaultState": "Still", "states": [
      {"name": "Still"}, {"name": "Zoom", "clip": "zoom"}, {"name": "Sway", "clip": "sway"}]}]})";

// A Camera object with a CurveTarget beside its Animator, which is where the curve values arrive.
// Zoom's "dis" keys are listed out of time order, so the sampled values below also depend on the
// parser sorting them. The state Still has no clip, so nothing is animated until a test plays
// another state.
class AnimatorCurveTest : public EngineTest {
protected:
    AnimatorCurveTest() {
        std::string error;
        // 2 s, one play: 0 → 10 at half way, then down to 4.
        auto zoom = AnimationClip::Parse(
            R"({"length": 2, "curves": [{"property": "dis", "keys": [[1, 4], [0, 0], [0.5, 10]]},
                                       {"property": "yaw", "keys": [[0, 30]]}]})",
            "zoom", &error);
        EXPECT_NE(zoom, nullptr) << error;
        auto sway = AnimationClip::Parse(
            R"({"length": 1, "loop": true, "curves": [{"property": "dis", "keys": [[0, 0], [1, 8]]}]})",
            "sway", &error);
        EXPECT_NE(sway, nullptr) << error;
        const auto clips = [zoom,
                            sway](std::string_view name) -> std::shared_ptr<const AnimationClip> {
            // Any name but "zoom" gives sway, which is enough because the controller names only
            // these two clips.
            return name == "zoom" ? zoom : sway;
        };
        auto controller = AnimatorController::Parse(kCurveController, "cam", clips, &error);
        EXPECT_NE(controller, nullptr) << error;
        engine::GameObject* go = engine::GameObject::Create("Camera");
        m_target = go->AddComponent<CurveTarget>();
        m_animator = go->AddComponent<Animator>();
        m_animator->SetController(controller);
    }
    // Indexing the map adds a missing property as 0, so a 0 here may also mean that nothing has
    // been written yet.
    float Dis() { return m_target->values["dis"]; }

    CurveTarget* m_target = nullptr;
    Animator* m_animator = nullptr;
};

TEST_F(AnimatorCurveTest, CurvesAreSampledAtTheStatesNormalizedTime) {
    m_animator->Play(engine::StringToHash("Zoom"), 0, 0.0f);
    struct Step {
        float dt;
        float dis;
    } const steps[] = {{0.5f, 5.0f}, {0.5f, 10.0f}, {0.5f, 7.0f}, {5.0f, 4.0f}};
    // In the 2 s clip the steps reach 0.25, 0.5 and 0.75. The first is half way from 0 to 10, so
    // 5; the third is half way from 10 down to 4, so 7. The last step runs far past the end, where
    // the value stays at the final key's 4.
    for (const Step& step : steps) {
        m_animator->Update(step.dt);
        EXPECT_NEAR(Dis(), step.dis, 1e-4f) << step.dt;
    }
    EXPECT_FLOAT_EQ(m_target->values["yaw"], 30.0f);  // one key holds

    // A loop starts over: 1.25 plays in is a quarter of the way.
    m_animator->Play(engine::StringToHash("Sway"), 0, 0.0f);
    // A quarter of the way from 0 to 8 is 2; the whole play before it does not count for sampling.
    m_animator->Update(1.25f);
    EXPECT_NEAR(Dis(), 2.0f, 1e-4f);
    // Half way through a fade from Sway (0.5 in: 4) into Zoom (0.125 in: 2.5) the two blend.
    m_animator->Play(engine::StringToHash("Sway"), 0, 0.25f);
    m_animator->CrossFade(engine::StringToHash("Zoom"), 0.5f, 0, 0.0f);
    // Both states advance during the fade: Sway goes from 0.25 to 0.5, Zoom by 0.25 s of its 2 s
    // to 0.125. The fade is 0.25 s into 0.5 s, so the weights are equal and the result is 3.25.
    m_animator->Update(0.25f);
    EXPECT_NEAR(Dis(), 0.5f * 4.0f + 0.5f * 2.5f, 1e-4f);
}

TEST_F(AnimatorCurveTest, UnscaledTimeRunsWhileTheGameIsPaused) {
    m_animator->Play(engine::StringToHash("Zoom"), 0, 0.0f);
    engine::Time::SetTimeScale(0.0f);
    // The frames still tick, but with a time scale of 0 the animator's default mode gets no time,
    // so it stays at exactly 0.
    Frames(5);  // half a second
    EXPECT_EQ(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    m_animator->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
    // Five frames of 0.1 s are 0.5 s, a quarter of the clip, where "dis" is 5. The limits below
    // are what four frames would give (0.2 and 4), so the check asks for more than that.
    Frames(5);
    EXPECT_GT(m_animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f);
    EXPECT_GT(Dis(), 4.0f);
    engine::Time::SetTimeScale(1.0f);
}

TEST(AnimationClipParse, ReadsLengthLoopAndSortedEvents) {
    std::string error;
    // The events are given latest first, and the checks below expect them by rising time.
    auto clip = AnimationClip::Parse(
        R"({"length": 2, "loop": true, "events": [{"time": 0.9, "function": "B"}, {"time": 0.1, "function": "A", "int": 7}]})",
        "c", &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_FLOAT_EQ(clip->length(), 2.0f);
    EXPECT_TRUE(clip->isLooping());
    ASSERT_EQ(clip->events().size(), 2u);
    EXPECT_EQ(clip->events()[0].functionName, "A");
    EXPECT_EQ(clip->events()[0].intParameter, 7);
    EXPECT_EQ(AnimationClip::Parse(R"({"length": -1})", "c", &error), nullptr);
    EXPECT_EQ(AnimationClip::Parse(R"({"length": 1, "events": [{"time": 2, "function": "A"}]})",
                                   "c", &error),
              nullptr);
    // The text is that of the second refusal, which reused the same error string.
    EXPECT_THAT(error, testing::HasSubstr("\"time\" is 2"));
}

TEST(AnimationClipParse, RefusesCurvesItCannotSample) {
    // Key numbers in the messages count from 0, and key times are normalized: 1.5 is refused
    // because it lies past the end of the clip, whatever its length in seconds.
    struct Case {
        const char* curves;
        const char* message;
    } const cases[] = {
        {R"([{"keys": [[0, 1]]}])", "\"property\" is missing"},
        {R"([{"property": "", "keys": [[0, 1]]}])", "\"property\" is empty"},
        {R"([{"property": "a", "keys": []}])", "\"keys\" is not a list"},
        {R"([{"property": "a", "keys": [[0]]}])", "key 0 is not a [time, value] pair"},
        {R"([{"property": "a", "keys": [[0, 1], [1.5, 1]]}])", "key 1: time 1.5 outside 0 to 1"},
        {R"({"property": "a"})", "\"curves\" is not a list"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The wrapper around the curves is valid by itself, so a refusal can only come from the
        // curves.
        const std::string text = std::string(R"({"length": 1, "curves": )") + c.curves + "}";
        EXPECT_EQ(AnimationClip::Parse(text, "c", &error), nullptr) << c.curves;
        EXPECT_THAT(error, testing::HasSubstr(c.message)) << c.curves;
    }
}

}  // namespace
}  // namespace enginetest
