/*
 * Checks when a unit accepts, delays, replays or refuses a motion, and how its motion step carries
 * accepted ones through the animator. Two tables of cases cover the decision rules, and single
 * tests cover what happens over several frames. Most of them first use Current to bring a known
 * motion to a known progress with nothing pending. A change normally passes through
 * nextMotionNameHash, which falls back to 0 once the animator has switched, so tests read both the
 * pending and the current hash.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/StringHash.h"

#include "UnitFixture.h"
#include "world/MotionHash.h"

namespace worldtest {
namespace {

// The 6 s clip of the fixture's table, needed for a current state that is long enough to be sped
// up.
const int32_t kLong = engine::StringToHash("Base Layer.Long");

class UnitMotionTest : public UnitTest {
protected:
    // The base constructor has already made the controller, so MakeUnit can be used in the
    // initializer list. The frame lets the unit settle in Idle before a test begins.
    UnitMotionTest() : m_unit(MakeUnit("Hero", {0, 0, 0})) { Frames(1); }

    /// Makes `motion` current (forced), played to `progress` of its length.
    void Current(int32_t motion, float progress) {
        m_unit->ChangeMotionForce(motion, -1.0f, false);
        engine::Animator* a = m_unit->animator();
        // The length is read after forcing, so it is that of the new motion. Stopping 0.001 s
        // short keeps the progress just under the asked value: Jump at 1.0 is played for 0.999 s,
        // and Attacked, 0.5 s long, at 0.97 is played for 0.484 s, a progress of 0.968.
        a->Update(progress * a->GetCurrentAnimatorStateInfo(0).length - 0.001f);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on and is
        // still marked as failed.
        ASSERT_EQ(m_unit->GetCurMotionHash(), motion);
        // The forced motion is pending until the motion step sees it current: one frame
        // with the clock of the animation stopped.
        a->SetSpeed(0.0f);
        Frames(1);
        a->SetSpeed(1.0f);
        ASSERT_EQ(m_unit->nextMotionNameHash(), 0);
    }
    float Progress() const { return m_unit->GetCurMotionProcess(); }

    Unit* m_unit;
};

// A case's description as its test name.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest takes only letters, digits and underscores in a parameter name, so "at float up
    // 0.04" becomes "at_float_up_0_04". Descriptions in one table must stay distinct after this
    // change, because the names have to be unique.
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// Refused leaves the state as it was, Pending stores the request for the motion step, and Replayed
// restarts the current motion at once with nothing left pending.
enum class Outcome { Refused, Pending, Replayed };

struct MotionCase {
    const char* name;
    int32_t current;
    float progress;
    int32_t pending;  // made pending first (0: none)
    int32_t request;
    Outcome outcome;
};

class MotionRuleTest : public UnitMotionTest, public testing::WithParamInterface<MotionCase> {};

TEST_P(MotionRuleTest, DecidesAsTheRulesSay) {
    const MotionCase& c = GetParam();
    Current(c.current, c.progress);
    if (c.pending != 0) {
        // The preparing request must itself be accepted, so a row can use only a pending motion
        // that its current motion lets through.
        ASSERT_TRUE(m_unit->ChangeMotion(c.pending, -1.0f, false));
        ASSERT_EQ(m_unit->nextMotionNameHash(), c.pending);
    }
    // Asked before ChangeMotion, which alters the state that the answer depends on. The query and
    // the real request have to agree.
    const bool before = m_unit->IsChangeMotionEnable(c.request, false);
    const bool accepted = m_unit->ChangeMotion(c.request, 2.0f, false);
    EXPECT_EQ(before, accepted);
    switch (c.outcome) {
        case Outcome::Refused:
            EXPECT_FALSE(accepted);
            // A refusal must also leave an earlier pending motion in place, or 0 if there was
            // none.
            EXPECT_EQ(m_unit->nextMotionNameHash(), c.pending);
            break;
        case Outcome::Pending:
            EXPECT_TRUE(accepted);
            EXPECT_EQ(m_unit->nextMotionNameHash(), c.request);
            // The request was made with speed 2, a value that differs from the -1 used for the
            // preparing one, so this shows whose speed was stored.
            EXPECT_FLOAT_EQ(m_unit->nextMotionSpeed(), 2.0f);
            break;
        case Outcome::Replayed:
            EXPECT_TRUE(accepted);
            EXPECT_EQ(m_unit->nextMotionNameHash(), 0);
            EXPECT_EQ(m_unit->GetCurMotionHash(), c.request);
            // The hash alone cannot tell a restart from carrying on, since both motions are the
            // same; a progress back near 0 can.
            EXPECT_LT(Progress(), 0.01f);
            break;
    }
}

// Rows come in pairs that differ in one condition. Jump refuses Walk at 0.5 but gives way at 1.0,
// and Jump asked over itself is refused at 0.2 but restarts at 1.0. Attacked over itself restarts
// already at 0.3. Die holds out even after 4.999 s of a 1 s clip. When a motion is pending, its
// priority is compared first, and an equal one leaves the decision to the current motion.
const MotionCase kMotionCases[] = {
    {"lower priority waits for the exit time", MotionHash::Jump, 0.5f, 0, MotionHash::Walk,
     Outcome::Refused},
    {"past the exit time it may replace", MotionHash::Jump, 1.0f, 0, MotionHash::Walk,
     Outcome::Pending},
    {"a higher priority goes at once", MotionHash::Jump, 0.1f, 0, MotionHash::Attacked,
     Outcome::Pending},
    {"a looping current always yields", MotionHash::Run, 0.1f, 0, MotionHash::Idle,
     Outcome::Pending},
    {"equal priority waits too", MotionHash::Jump, 0.2f, 0, MotionHash::Jump, Outcome::Refused},
    {"the same one-shot past its exit time restarts", MotionHash::Jump, 1.0f, 0, MotionHash::Jump,
     Outcome::Replayed},
    {"a replay group restarts at any time", MotionHash::Attacked, 0.3f, 0, MotionHash::Attacked,
     Outcome::Replayed},
    {"a pending motion of lower priority is replaced", MotionHash::Idle, 0.1f, MotionHash::Jump,
     MotionHash::Attacked, Outcome::Pending},
    {"a pending motion of higher priority refuses", MotionHash::Idle, 0.1f, MotionHash::Attacked,
     MotionHash::Jump, Outcome::Refused},
    {"a pending motion of equal priority looks at the current", MotionHash::Idle, 0.1f,
     MotionHash::Walk, MotionHash::Run, Outcome::Pending},
    {"the current looping motion again is made pending", MotionHash::Run, 0.5f, 0, MotionHash::Run,
     Outcome::Pending},
    {"Die refuses lower priorities however long it played", MotionHash::Die, 5.0f, 0,
     MotionHash::Attacked, Outcome::Refused},
};

INSTANTIATE_TEST_SUITE_P(Table, MotionRuleTest, testing::ValuesIn(kMotionCases),
                         CaseName<MotionCase>);

// `hit` is the motion asked for. The unit may turn it into another one, depending on whether it is
// floating, falling or standing, and `expected` names that result.
struct AttackedCase {
    const char* name;
    int32_t current;
    float progress;
    int32_t hit;
    int32_t expected;  // what becomes pending or restarts; 0 for a refusal
};

class AttackedRuleTest : public UnitMotionTest, public testing::WithParamInterface<AttackedCase> {};

TEST_P(AttackedRuleTest, PicksTheMotionOfTheFloatOrFall) {
    const AttackedCase& c = GetParam();
    Current(c.current, c.progress);
    const bool accepted = m_unit->ChangeAttackedMotion(c.hit);
    EXPECT_EQ(accepted, c.expected != 0);
    if (c.expected != 0) {
        // An accepted hit either waits as the pending motion or has restarted the current one, and
        // then nothing is pending, so the current hash is the one to compare.
        const int32_t now = m_unit->nextMotionNameHash() != 0 ? m_unit->nextMotionNameHash()
                                                              : m_unit->GetCurMotionHash();
        // Compared as names, so a failure prints readable motions instead of two hashes.
        EXPECT_EQ(MotionHash::HashToName(now), MotionHash::HashToName(c.expected));
    }
}

// The FloatUp rows probe three points of its 0.5 s clip. At 0.04 it has played 0.019 s, a progress
// of 0.038, and a plain hit is refused. At 0.2 the same hit leads to Floating. At 0.33 it has
// played 0.164 s, a progress of 0.328, and a float hit is refused. From standing, a float or fall
// hit begins with FloatUp or FallDown, whatever part of the sequence was asked for.
const AttackedCase kAttackedCases[] = {
    {"a hit while floating restarts the float", MotionHash::Floating, 0.3f, MotionHash::Attacked,
     MotionHash::Floating},
    {"a hit early in the float up keeps it floating", MotionHash::FloatUp, 0.2f,
     MotionHash::Attacked, MotionHash::Floating},
    {"at float up 0.04 a plain hit is only a hit", MotionHash::FloatUp, 0.04f, MotionHash::Attacked,
     0},
    {"at float up 0.32 a float hit starts a float up", MotionHash::FloatUp, 0.33f,
     MotionHash::Floating, 0},
    {"a float hit from standing floats up", MotionHash::Idle, 0.1f, MotionHash::Floating,
     MotionHash::FloatUp},
    {"a hit while falling restarts the fall", MotionHash::Falling, 0.2f, MotionHash::Attacked,
     MotionHash::Falling},
    {"a fall hit from standing falls down", MotionHash::Run, 0.1f, MotionHash::FallUp,
     MotionHash::FallDown},
    {"a plain hit from standing is a hit", MotionHash::Idle, 0.5f, MotionHash::Attacked,
     MotionHash::Attacked},
    {"none is refused", MotionHash::Idle, 0.5f, MotionHash::None, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, AttackedRuleTest, testing::ValuesIn(kAttackedCases),
                         CaseName<AttackedCase>);

TEST_F(UnitMotionTest, TheMotionStepHandsOverAndSpeedsUpALongCurrentState) {
    Current(kLong, 0.1f);
    ASSERT_TRUE(m_unit->ChangeMotion(MotionHash::Attacked, 1.0f, false));
    Frames(1);  // the controller has not switched: a 6 s state plays 3 times faster
    EXPECT_FLOAT_EQ(m_unit->animator()->speed(), 3.0f);
    // The pending hash is cleared when the step sees the new motion as current. The transition
    // lasts 0.1 s, three frames, so ten are ample, and the requested speed of 1 then replaces the
    // threefold one.
    EXPECT_TRUE(FramesUntil(10, [&] { return m_unit->nextMotionNameHash() == 0; }));
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Attacked);
    EXPECT_FLOAT_EQ(m_unit->animator()->speed(), 1.0f);
}

TEST_F(UnitMotionTest, FloatingFloatsDownAndFallsBackToIdle) {
    ASSERT_TRUE(m_unit->ChangeAttackedMotion(MotionHash::Floating));  // float up
    // Each wait allows 60 frames, 2 s, against clips of 0.5 to 0.6 s, so a slow transition does
    // not fail the test but a stuck one does.
    EXPECT_TRUE(FramesUntil(60, [&] { return m_unit->GetCurMotionHash() == MotionHash::FloatUp; }));
    // Float up has no follow-up of its own: after its exit time it falls back to idle,
    // unless a hit keeps the unit up.
    ASSERT_TRUE(m_unit->ChangeAttackedMotion(MotionHash::Attacked));
    EXPECT_TRUE(
        FramesUntil(60, [&] { return m_unit->GetCurMotionHash() == MotionHash::Floating; }));
    EXPECT_TRUE(
        FramesUntil(60, [&] { return m_unit->GetCurMotionHash() == MotionHash::FloatDown; }));
    // Nothing has been requested since the hit: the unit went from Floating through FloatDown to
    // Idle by itself.
    EXPECT_TRUE(FramesUntil(60, [&] { return m_unit->GetCurMotionHash() == MotionHash::Idle; }));
}

TEST_F(UnitMotionTest, DieNeverFallsBackToIdle) {
    m_unit->ChangeMotionForce(MotionHash::Die, -1.0f, false);
    // 3 s, three times the length of the Die clip, so a fallback at its end would have shown by
    // now.
    Frames(90);
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Die);
    EXPECT_FALSE(m_unit->ChangeMotion(MotionHash::Idle, -1.0f, false));
}

TEST_F(UnitMotionTest, ForcingPlaysAtOnceWithItsSpeedAndAlwaysAnimates) {
    m_unit->ChangeMotionForce(MotionHash::Jump, 1.5f, false);
    // No frame has run since the call, so forcing switches the animator directly instead of
    // waiting for the motion step.
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Jump);
    EXPECT_FLOAT_EQ(m_unit->animator()->speed(), 1.5f);
    EXPECT_EQ(m_unit->animator()->cullingMode(), engine::AnimatorCullingMode::AlwaysAnimate);
    m_unit->ChangeMotion(MotionHash::Attacked, -1.0f, false);
    // An ordinary request puts back the culling mode that forcing had changed.
    EXPECT_EQ(m_unit->animator()->cullingMode(), engine::AnimatorCullingMode::CullCompletely);
    m_unit->ChangeMotionForce(MotionHash::None, 1.0f, false);
    // Forcing None changes nothing, and the earlier forced Jump is still current.
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Jump);
}

TEST_F(UnitMotionTest, TheDefaultIdleReplaysOnlyWhenItChanges) {
    Current(MotionHash::Run, 0.5f);
    m_unit->SetDefaultIdleMotionHash(MotionHash::Idle);  // the same: nothing
    // Idle is already the default, so setting it again must not interrupt the Run. A different
    // default is played at once, without a frame in between, even though Run is not an idle
    // motion.
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Run);
    m_unit->SetDefaultIdleMotionHash(MotionHash::Walk);
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Walk);
}

TEST_F(UnitMotionTest, QueriesWithoutAnAnimatorAnswerTheHarmlessValues) {
    // A bare unit has neither animator nor capsule. Its length reads as 1 rather than 0, so
    // dividing by it stays finite, and requests are refused rather than failing.
    Unit* bare = MakeUnit("Bare", {1, 0, 1}, true);
    Frames(1);
    EXPECT_EQ(bare->GetCurMotionHash(), 0);
    EXPECT_EQ(bare->GetCurMotionProcess(), 0.0f);
    EXPECT_EQ(bare->GetCurMotionExitTime(), 0.0f);
    EXPECT_EQ(bare->GetCurMotionLength(), 1.0f);
    EXPECT_FALSE(bare->IsChangeMotionEnable(MotionHash::Idle, false));
    EXPECT_FALSE(bare->IsChangeFaceEnable(false));
    EXPECT_FALSE(bare->ChangeMotion(MotionHash::Idle, 1.0f, false));
}

TEST_F(UnitMotionTest, CustomRowsWinForTheUnitOnlyAndUnknownMotionsWarnEachTime) {
    const int32_t skill = engine::StringToHash("Base Layer.Skill");
    m_unit->AddCustomMotionBase(skill, 5, 0.7f, 0.4f, 0, false);
    // Adding the row for this unit already warns, since the shared table has no such motion.
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, "MotionHash not contain motion: "));
    // Emptied so that the checks below count just the warnings of the lookups.
    m_log.Clear();
    // With the unit's own map the custom row is found and nothing is logged. With null only the
    // shared table is searched, which gives priority 0 and a warning on both calls, not just the
    // first.
    EXPECT_EQ(MotionHash::Priority(skill, m_unit->customMotionMap()), 5);
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(MotionHash::Priority(skill, nullptr), 0);
    EXPECT_EQ(MotionHash::Priority(skill, nullptr), 0);
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 2u);
    MotionHash::SetMotionBase(skill, 6, 0.5f, 0.5f, 4, true);
    EXPECT_EQ(MotionHash::GetMotionBase(skill, nullptr), (MotionBase{6, 0.5f, 0.5f, 4, true}));
    EXPECT_EQ(MotionHash::HashToName(MotionHash::Floating), "Floating");
    // Even with a row in the shared table the skill has no name: an unknown hash gives an empty
    // string.
    EXPECT_EQ(MotionHash::HashToName(skill), "");
}

TEST_F(UnitMotionTest, FaceChangesWaitForTheFaceExitTime) {
    Current(MotionHash::Attacked, 0.5f);
    EXPECT_FALSE(m_unit->IsChangeFaceEnable(false));
    // Forces Attacked again, which starts it over, and plays it to 0.968, late enough for turning;
    // the 0.498 reached before was too early. Run passes at 0.1 because a looping motion does not
    // have to wait.
    Current(MotionHash::Attacked, 0.97f);
    EXPECT_TRUE(m_unit->IsChangeFaceEnable(false));
    Current(MotionHash::Run, 0.1f);
    EXPECT_TRUE(m_unit->IsChangeFaceEnable(false));  // looping
}

TEST_F(UnitMotionTest, TimeCountersFollowTheScaledFrameTime) {
    const float before = m_unit->timeElapse();
    Frames(3);
    EXPECT_NEAR(m_unit->timeDelta(), kFrame, 1e-5f);
    // Measured as a difference, because the fixture's constructor has already run a frame. Three
    // frames add 0.1 s.
    EXPECT_NEAR(m_unit->timeElapse() - before, 3 * kFrame, 1e-5f);
    m_unit->SetTimeElapse(0.0f);
    Frames(1);
    // The counter goes on from the value that was set, so one frame after 0 it holds a single
    // frame's time.
    EXPECT_NEAR(m_unit->timeElapse(), kFrame, 1e-5f);
    EXPECT_GE(m_unit->createTime(), 0.0f);
}

TEST_F(UnitMotionTest, AnInactiveUnitRefusesAndIgnores) {
    // Disables the Unit component, not its game object, so the animator can still be asked for its
    // motion. It must still report Idle after both the ordinary and the forced request.
    m_unit->SetEnabled(false);
    EXPECT_FALSE(m_unit->isActive());
    EXPECT_FALSE(m_unit->ChangeMotion(MotionHash::Jump, 1.0f, false));
    m_unit->ChangeMotionForce(MotionHash::Jump, 1.0f, false);
    EXPECT_EQ(m_unit->GetCurMotionHash(), MotionHash::Idle);
}

}  // namespace
}  // namespace worldtest
