/*
 * Drives a Unit over a nav mesh with a square obstacle at the origin and checks how it walks,
 * stops, is pushed, follows, turns, rides and runs path actions. A test places its units, gives an
 * order, steps the simulation with Frames or FramesUntil, then reads the unit's state back.
 * Navigating units come from Walker, which needs the mesh that the fixture's constructor adds
 * first. FootstepTest builds on the same fixture and adds the sound and effect managers, fed from
 * a bundle made in memory.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/archive/BundleWriter.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "UnitFixture.h"
#include "tests/support/ClipFiles.h"
#include "world/AudioManager.h"
#include "world/EffectManager.h"
#include "world/MotionHash.h"

namespace worldtest {
namespace {

// The obstacle covers -2 to 2 in x and z. Height is ignored and the comparisons are strict, so
// (1.9, 0, -1.9) is inside while a unit touching the edge at x = 2 is not.
bool InsideObstacle(const glm::vec3& p) {
    return std::abs(p.x) < 2.0f && std::abs(p.z) < 2.0f;
}

float Horizontal(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

class UnitMovementTest : public UnitTest {
protected:
    UnitMovementTest() { AddMesh(); }

    // The start must lie near the mesh, otherwise SetNavEnable leaves navigation off and the
    // expectation here fails. One frame passes before the test gives its first order.
    Unit* Walker(const char* name, glm::vec3 at) {
        Unit* unit = MakeUnit(name, at);
        unit->SetNavEnable(true);
        EXPECT_TRUE(unit->navEnable());
        Frames(1);
        return unit;
    }
};

TEST_F(UnitMovementTest, WalksRoundTheObstacleAndArrives) {
    Unit* unit = Walker("Hero", {-6, 0, 0});
    // The straight line along z = 0 would cut through the obstacle, so only a path that bends
    // round it passes the check in the loop.
    unit->MoveTo({6, 0, 0});
    ASSERT_TRUE(unit->isNavMoving());
    EXPECT_NEAR(unit->curNavPos().x, 6.0f, 0.01f);
    bool ranMotion = false;
    // At 30 frames a second the cap is 10 seconds, so a unit that never arrives fails the test
    // instead of hanging it.
    for (int i = 0; i < 300 && unit->isNavMoving(); ++i) {
        Frames(1);
        ASSERT_FALSE(InsideObstacle(unit->position()));
        // Latched, because the run motion comes in after a fade and has gone again once the unit
        // is idle.
        ranMotion = ranMotion || unit->GetCurMotionHash() == MotionHash::Run;
    }
    EXPECT_FALSE(unit->isNavMoving());
    EXPECT_TRUE(ranMotion);
    EXPECT_LE(Horizontal(unit->position(), {6, 0, 0}), 0.1f + 1e-3f);
    // A zero vector is what curNavPos gives when there is no move.
    EXPECT_EQ(unit->curNavPos(), glm::vec3(0.0f));
    // Back to idle once stopped.
    EXPECT_TRUE(FramesUntil(30, [&] { return unit->GetCurMotionHash() == MotionHash::Idle; }));
}

TEST_F(UnitMovementTest, ArrivesWithinTheAgentsStoppingDistance) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    // The agent halts 0.5 from the target. A unit that insisted on coming within 0.1, as in the
    // walk above, would never count as arrived.
    unit->navMeshAgent()->SetStoppingDistance(0.5f);
    unit->MoveTo({6, 0, 6});
    EXPECT_TRUE(FramesUntil(300, [&] { return !unit->isNavMoving(); }));
    const float left = Horizontal(unit->position(), {6, 0, 6});
    EXPECT_GT(left, 0.3f);  // the agent stopped short, and the unit still arrived
    EXPECT_LE(left, 0.5f + 1e-3f);
}

TEST_F(UnitMovementTest, TinyOrSpeedlessMovesDoNothing) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    const glm::vec3 at = unit->position();
    // The target is 0.05 away on the ground but 0.9 lower. That it starts no move shows that the
    // height difference does not count.
    unit->MoveTo(at + glm::vec3(0.05f, -0.9f, 0.0f));
    EXPECT_FALSE(unit->isNavMoving());
    bool broken = false;
    unit->FindPathWithAction(
        {6, 0, 6}, [] {}, [&] { broken = true; }, 1.0f);
    unit->SetCurMoveSpeed(0.0f);
    // With no speed the order is dropped before it touches the pending path action, so the action
    // is neither broken nor ended. A move that does start breaks it.
    unit->MoveTo({6, 0, 6});
    EXPECT_FALSE(unit->isNavMoving());
    EXPECT_FALSE(broken);
    EXPECT_TRUE(unit->isPathFinding());
}

TEST_F(UnitMovementTest, StopMoveStopsAndLeavesNoMoveMotionPending) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    unit->MoveTo({6, 0, 6});
    Frames(1);
    // The controller is still fading into the move motion, which waits to be handed over.
    ASSERT_EQ(unit->nextMotionNameHash(), MotionHash::Run);
    ASSERT_NE(unit->GetCurMotionHash(), MotionHash::Run);
    unit->StopMove();
    // A run motion left waiting here would take over after the unit had stopped.
    EXPECT_NE(unit->nextMotionNameHash(), MotionHash::Run);
    const glm::vec3 stopped = unit->position();
    Frames(30);
    EXPECT_LT(glm::distance(unit->position(), stopped), 0.05f);
    EXPECT_EQ(unit->GetCurMotionHash(), MotionHash::Idle);
    EXPECT_FALSE(unit->isNavMoving());
}

TEST_F(UnitMovementTest, EnablingNavigationFarFromTheMeshKeepsTheUnitWhereItIs) {
    Unit* unit = MakeUnit("Lost", {2000, 0, 2000});
    unit->SetNavEnable(true);
    EXPECT_FALSE(unit->navEnable());
    EXPECT_EQ(unit->navMeshAgent(), nullptr);
    EXPECT_EQ(unit->position(), glm::vec3(2000, 0, 2000));
    // Without navigation the queries answer as without a mesh.
    EXPECT_TRUE(unit->IsReachable({1, 0, 1}, 0.1f));
    EXPECT_TRUE(unit->IsValidPos({1, 0, 1}));

    // A unit whose agent exists, switched off and carried away from the mesh, is not taken
    // to the origin when switched on again.
    Unit* walker = Walker("Walker", {-6, 0, 6});
    // Navigation goes off first because with it on SetPosition would refuse a point this far from
    // the mesh.
    walker->SetNavEnable(false);
    walker->SetPosition({2000, 0, 2000});
    walker->SetNavEnable(true);
    EXPECT_FALSE(walker->navEnable());
    EXPECT_EQ(walker->position(), glm::vec3(2000, 0, 2000));
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Invalid nav position: (2000.00, 0.00, 2000.00)"));
}

TEST_F(UnitMovementTest, PlacingSnapsToTheMeshOrWarns) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    unit->SetPosition({5, 0.3f, 5});
    EXPECT_NEAR(unit->position().x, 5.0f, 1e-3f);
    EXPECT_NEAR(unit->position().y, 0.0f, 0.15f);
    unit->SetPosition({0, 0, 0});  // the obstacle's middle: the nearest mesh point instead
    EXPECT_FALSE(InsideObstacle(unit->position()));
    // Taken after the snap, so the refused placement must leave the unit at the snapped point, not
    // at the origin that was asked for.
    const glm::vec3 before = unit->position();
    unit->SetPosition({2000, 0, 2000});
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Invalid nav position: (2000.00, 0.00, 2000.00)"));
    EXPECT_EQ(unit->position(), before);
}

TEST_F(UnitMovementTest, AKnockBackStopsAtTheWall) {
    Unit* unit = Walker("Hero", {-4, 0, 0});
    // Unhindered, the push would end at x = -1, inside the obstacle. The unit has to halt before
    // the edge at -2, and the lower bound of -2.7 leaves room for the gap it keeps.
    unit->HitBack({1, 0, 0}, 3.0f);  // toward the obstacle, 2 away
    Frames(20);
    EXPECT_LT(unit->position().x, -2.0f);
    EXPECT_GT(unit->position().x, -2.7f);
    EXPECT_FALSE(unit->isNavMoving());
}

TEST_F(UnitMovementTest, AHitBackRunsAtConstantSpeed) {
    Unit* unit = MakeUnit("Bare", {0, 0, 5}, true);
    Frames(1);
    // The direction has length 2 but only its heading counts: the unit travels 0.5, not 1. At 7 a
    // second a frame covers 0.233, so two frames make 0.467 and the third is cut to the 0.033 that
    // is left.
    unit->HitBack({0, 0, 2}, 0.5f);
    Frames(2);
    EXPECT_NEAR(unit->position().z, 5.0f + 2 * 7.0f / 30.0f, 1e-4f);
    Frames(1);
    EXPECT_NEAR(unit->position().z, 5.5f, 1e-4f);
    Frames(1);
    EXPECT_NEAR(unit->position().z, 5.5f, 1e-4f);
}

TEST_F(UnitMovementTest, TheDirectStepEndsOnTheDestination) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    // The way is only 0.95 long. Unless the last step is shortened to what remains, it could carry
    // the unit past the target.
    unit->MoveTo({-5.05f, 0, 6});
    ASSERT_TRUE(unit->isNavMoving());
    unit->SetNavEnable(false);  // the move goes on without the agent
    std::vector<float> xs;
    for (int i = 0; i < 60 && unit->isNavMoving(); ++i) {
        Frames(1);
        xs.push_back(unit->position().x);
    }
    EXPECT_FALSE(unit->isNavMoving());
    for (float x : xs) {
        EXPECT_LE(x, -5.05f + 1e-4f);  // never past it
    }
}

TEST_F(UnitMovementTest, FollowersTeleportWalkOrStay) {
    Unit* leader = Walker("Leader", {-6, 0, 6});
    Unit* follower = Walker("Follower", {6, 0, 6});  // 12 away
    // At 12 away the follower is put beside its leader within one frame, 1.5 from it, instead of
    // walking there.
    follower->SetFollowTarget(leader);
    Frames(1);
    EXPECT_NEAR(glm::distance(follower->position(), leader->position()), 1.5f, 0.1f);
    follower->SetFollowTarget(nullptr);
    // The two distances lie on either side of the point where following starts: at 2.4 the
    // follower stays, at 2.6 it walks to a spot 1.5 from the leader.
    follower->SetPosition(leader->position() + glm::vec3(2.4f, 0, 0));
    follower->SetFollowTarget(leader);
    Frames(1);
    EXPECT_FALSE(follower->isNavMoving());
    follower->SetPosition(leader->position() + glm::vec3(2.6f, 0, 0));
    Frames(1);
    EXPECT_TRUE(follower->isNavMoving());
    EXPECT_NEAR(glm::distance(follower->curNavPos(), leader->position()), 1.5f, 0.05f);
}

TEST_F(UnitMovementTest, FacingTurnsAtTheTurnSpeedTheShortWay) {
    Unit* unit = MakeUnit("Bare", {0, 0, 5}, true);
    unit->SetAngle(350.0f);
    unit->SetCurFaceSpeed(90.0f);
    unit->FaceToAngle(10.0f);
    EXPECT_FLOAT_EQ(unit->curFaceAngle(), 10.0f);
    float last = 350.0f;
    int frames = 0;
    while (unit->isFacing() && frames < 100) {
        Frames(1);
        ++frames;
        const float now = std::fmod(unit->angle() + 360.0f, 360.0f);
        // Signed change brought into -180 to 180, so that passing through 0 does not look like a
        // jump. From 359 to 2: -357 + 540 = 183, less 180 gives 3.
        const float step = std::fmod(now - last + 540.0f, 360.0f) - 180.0f;
        EXPECT_GE(step, -1e-3f);  // up through 0, not down through 180
        EXPECT_LE(step, 90.0f / 30.0f + 1e-3f);
        last = now;
    }
    EXPECT_FALSE(unit->isFacing());
    EXPECT_GE(frames, 6);  // 20 degrees at 3 a frame
    EXPECT_NEAR(std::fmod(unit->angle() + 360.0f, 360.0f), 10.0f, 1.0f);
    unit->FaceToAngle(-90.0f);
    EXPECT_FLOAT_EQ(unit->curFaceAngle(), 270.0f);
    unit->StopFace();
    // No facing target reads as -1, since 0 is an angle a unit can be told to face.
    EXPECT_EQ(unit->curFaceAngle(), -1.0f);
}

TEST_F(UnitMovementTest, ARiderRemembersWhereItSitsOnItsMount) {
    Unit* horse = MakeUnit("Horse", {3, 0, 5}, true);
    Unit* rider = MakeUnit("Rider", {3, 1.2f, 5.5f}, true);
    horse->SetAngle(90.0f);
    rider->SetHorse(horse);
    EXPECT_EQ(rider->horse(), horse);
    // The rider sits 1.2 up and 0.5 along z from the horse. The checks use only the height and the
    // length, which hold whichever of the horse's axes the 0.5 falls on after its turn.
    const glm::vec3 offset = rider->horseOffset();
    EXPECT_NEAR(offset.y, 1.2f, 1e-4f);
    EXPECT_NEAR(glm::length(offset), std::hypot(1.2f, 0.5f), 1e-4f);
    rider->SetHorse(nullptr);
    EXPECT_EQ(rider->horse(), nullptr);
    EXPECT_EQ(rider->horseOffset(), glm::vec3(0.0f));
}

TEST_F(UnitMovementTest, ThePathFindingActionCallsBackOnArrivalOrBreak) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    int done = 0;
    int broken = 0;
    // The target floats 3 above the ground, yet the action is done when the unit stands within 0.5
    // of the point below it, so height is left out here too.
    unit->FindPathWithAction(
        {6, 3, 6}, [&] { ++done; }, [&] { ++broken; }, 0.5f);
    EXPECT_TRUE(unit->isPathFinding());
    EXPECT_FALSE(unit->isNavMoving());  // no move in the call itself
    EXPECT_TRUE(FramesUntil(400, [&] { return done > 0; }));
    EXPECT_EQ(broken, 0);
    EXPECT_FALSE(unit->isPathFinding());
    EXPECT_LE(glm::distance(unit->position(), glm::vec3(6, 0, 6)), 0.5f);

    unit->FindPathWithAction(
        {-6, 0, 6}, [&] { ++done; }, [&] { ++broken; }, 0.5f);
    // Gives the action time to issue its own move, so that the next order interrupts a walk
    // already under way.
    Frames(5);
    unit->MoveTo({0, 0, 8});  // a move of someone else's breaks it
    EXPECT_EQ(broken, 1);
    EXPECT_FALSE(unit->isPathFinding());
    unit->FindPathWithAction(
        {-6, 0, 6}, nullptr, [&] { ++broken; }, 0.5f);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Hero (Unit) FindPathWithAction action is null"));
    Frames(5);
    // The unit may still be walking to (0, 0, 8) from the earlier order. Only a move to the
    // refused action's target would be wrong.
    EXPECT_FALSE(unit->isNavMoving() && glm::distance(unit->curNavPos(), {-6, 0, 6}) < 0.2f);
    unit->BreakFindPathAction();
    EXPECT_EQ(broken, 2);
}

TEST_F(UnitMovementTest, MirroredActionsCallBackOnceBetweenTheUnits) {
    Unit* a = Walker("A", {-6, 0, 6});
    Unit* b = Walker("B", {-6, 0, 5});
    int done = 0;
    a->FindPathWithAction(
        {6, 0, 6}, [&] { ++done; }, [] {}, 1.0f);
    Frames(3);
    // Hands a's move and path action to b. Both units then carry the action, but its callback may
    // run only once, whichever of them gets there first.
    Unit::SyncMoveState(b, a);
    EXPECT_TRUE(b->isNavMoving());
    EXPECT_TRUE(b->isPathFinding());
    EXPECT_TRUE(FramesUntil(400, [&] { return !a->isPathFinding() && !b->isPathFinding(); }));
    Frames(5);
    EXPECT_EQ(done, 1);
    // The callback holds `done` by reference, so the units are removed, and a frame run to
    // complete it, while that variable still exists.
    engine::Destroy(a->gameObject());
    engine::Destroy(b->gameObject());
    Frames(1);
}

TEST_F(UnitMovementTest, AvoidanceFollowsTheSharedMode) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    engine::NavMeshAgent* agent = unit->navMeshAgent();
    // The mode is static and so applies to every unit. It reaches the agent during a frame, hence
    // the frame after each change. Mode 1 depends on whether the unit is moving; mode 0 takes the
    // unit's own type.
    Unit::SetNavCollisionType(2);
    Frames(1);
    EXPECT_EQ(agent->obstacleAvoidanceType(), 0);
    EXPECT_EQ(agent->avoidancePriority(), 50);
    Unit::SetNavCollisionType(1);
    unit->MoveTo({6, 0, 6});
    Frames(1);
    EXPECT_EQ(agent->obstacleAvoidanceType(), 1);
    EXPECT_EQ(agent->avoidancePriority(), 60);
    unit->StopMove();
    Frames(1);
    EXPECT_EQ(agent->obstacleAvoidanceType(), 0);
    EXPECT_EQ(agent->avoidancePriority(), 0);
    Unit::SetNavCollisionType(0);
    unit->SetNavAvoidanceType(3);
    Frames(1);
    EXPECT_EQ(agent->obstacleAvoidanceType(), 3);
    EXPECT_EQ(unit->navAvoidanceType(), 3);
}

class FootstepTest : public UnitMovementTest {
protected:
    FootstepTest() {
        engine::BundleWriter writer;
        EXPECT_TRUE(writer.Add("step.wav", engine::AssetType::AudioClip,
                               testsupport::MakeWav(testsupport::Level(9, 2.0, 8000, 1), 1, 8000)));
        EXPECT_TRUE(writer.AddText("dust.json", engine::AssetType::Template, R"({"name": "d"})"));
        std::string error;
        m_bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "sounds", &error);
        engine::GameObject* services = engine::GameObject::Create("Services");
        m_audio = services->AddComponent<AudioManager>();
        m_effects = services->AddComponent<EffectManager>();
        m_audio->AddSearchBundle(m_bundle.get());
        EXPECT_TRUE(m_effects->AddSearchBundle(m_bundle.get()));
    }
    std::unique_ptr<engine::AssetBundle> m_bundle;
    AudioManager* m_audio = nullptr;
    EffectManager* m_effects = nullptr;
};

TEST_F(FootstepTest, StepsSoundAndDustFollowTheMoveAndStopWithIt) {
    Unit* unit = Walker("Hero", {-6, 0, 6});
    unit->footSE = "step";
    unit->footEffect = "dust";
    unit->MoveTo({6, 0, 6});
    EXPECT_TRUE(FramesUntil(30, [&] { return static_cast<bool>(unit->footSePlay()); }));
    EXPECT_TRUE(m_audio->IsPlaying(unit->footSePlay()));
    ASSERT_NE(unit->footEffectNode(), nullptr);
    EXPECT_EQ(unit->footEffectNode()->parent(), unit->transform());
    // Copied before the stop, so the check is about this very sound whatever the unit does with
    // its own record.
    const AudioManager::SePlay play = unit->footSePlay();
    unit->StopMove();
    EXPECT_FALSE(m_audio->IsPlaying(play));
    EXPECT_EQ(unit->footEffectNode(), nullptr);
}

TEST_F(FootstepTest, AStepWhosePlayerWasTakenDoesNotStopTheNewSound) {
    // The pool's size is read when the manager is made.
    AudioManager::SetMaxSePoolSize(1);
    engine::GameObject* services = m_audio->gameObject();
    // Removed at once, so that the old manager is gone before its successor is added to the same
    // object.
    engine::DestroyImmediate(m_audio);
    m_audio = services->AddComponent<AudioManager>();
    m_audio->AddSearchBundle(m_bundle.get());
    Unit* unit = Walker("Hero", {-6, 0, 6});
    unit->footSE = "step";
    unit->MoveTo({6, 0, 6});
    ASSERT_TRUE(FramesUntil(30, [&] { return static_cast<bool>(unit->footSePlay()); }));
    // With a single player in the pool this call takes over the one that is sounding the step. The
    // unit's record now names the right player but an older play, so StopMove must compare the
    // play as well.
    const AudioManager::SePlay other = m_audio->PlaySE("step", {0, 0, 0}, 0.0f);
    ASSERT_EQ(other.player, unit->footSePlay().player);  // the one player, taken
    unit->StopMove();
    EXPECT_TRUE(m_audio->IsPlaying(other));
}

}  // namespace
}  // namespace worldtest
