/*
 * Checks navigation queries, agents and mesh data against a small floor with an obstacle around
 * the origin, which the tests treat as covering |x| < 2 and |z| < 2. The first group registers
 * that mesh in its fixture, so static NavMesh calls and agents find it without being handed it.
 * Agents are moved by calling Step directly with a fixed time step, so a walk depends on step
 * counts and not on a real clock. The last group turns geometry into bytes and back, damages it in
 * between, and expects a null result with a telling message.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBaker.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/NavTestMesh.h"

namespace enginetest {
namespace {

using engine::NavMesh;
using testsupport::NavTestScene;

// Adds up the straight pieces between neighbouring corners. Starting at 1 makes an empty or
// one-corner path come out as 0 without reading outside the vector.
float Length(const std::vector<glm::vec3>& corners) {
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) {
        length += glm::distance(corners[i - 1], corners[i]);
    }
    return length;
}

// The constructor registers the shared mesh before a test body runs, and m_id keeps the handle
// needed to take it out again.
class NavMeshTest : public EngineTest {
protected:
    NavMeshTest() : m_mesh(NavTestScene::Mesh()) { m_id = NavMesh::AddNavMeshData(m_mesh); }

    std::shared_ptr<const engine::NavMeshData> m_mesh;
    int m_id = 0;
};

TEST_F(NavMeshTest, SamplesTheNearestPointWithinTheDistance) {
    engine::NavMeshHit hit;
    // The point is 1 above the floor and the reach is 2, so it is found at distance about 1. From
    // height 3 the same reach falls short. The 0.15 tolerance leaves room for a baked surface
    // slightly off y = 0.
    ASSERT_TRUE(NavMesh::SamplePosition({5.0f, 1.0f, 5.0f}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    EXPECT_NEAR(hit.distance, 1.0f, 0.15f);
    // The mask is a bit set and not an area number: area 0 gives 1 << 0 = 1.
    EXPECT_EQ(hit.mask, 1);  // area 0
    EXPECT_FALSE(NavMesh::SamplePosition({5.0f, 3.0f, 5.0f}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);
    EXPECT_EQ(hit.position, glm::vec3(0.0f));  // cleared on failure
    // The obstacle's ground is not walkable: the nearest point is its border.
    ASSERT_TRUE(NavMesh::SamplePosition({0.0f, 0.0f, 0.0f}, hit, 4.0f, NavMesh::AllAreas));
    // The nearest border may lie on either axis, so the larger of |x| and |z| is what has to
    // exceed the obstacle's half width of 2.
    EXPECT_GT(std::max(std::abs(hit.position.x), std::abs(hit.position.z)), 2.0f);
    // An area the mask leaves out is not seen.
    EXPECT_FALSE(NavMesh::SamplePosition({5.0f, 0.0f, 5.0f}, hit, 2.0f, 16));
    // A point so far out that its squared distances overflow finds nothing (Detour would
    // find no edge to stop at).
    EXPECT_FALSE(NavMesh::SamplePosition({1.0e30f, 0.0f, 0.0f}, hit, 3.0e30f, NavMesh::AllAreas));
}

TEST_F(NavMeshTest, APathGoesRoundTheObstacle) {
    engine::NavMeshPath path;
    // Start and end face each other across the obstacle, 12 apart in a straight line. A detour
    // needs at least one turn between the two ends, hence three corners or more.
    ASSERT_TRUE(NavMesh::CalculatePath({-6.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, -1, path));
    EXPECT_EQ(path.status(), engine::NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners().size(), 3u);
    // The shortest way round a square of half width 2 is about 4.47 + 4 + 4.47 = 12.94, so 12.5
    // tells a detour from a straight line with some slack.
    EXPECT_GT(Length(path.corners()), 12.5f);
    EXPECT_NEAR(path.corners().back().x, 6.0f, 0.01f);
    for (const glm::vec3& c : path.corners()) {
        EXPECT_FALSE(std::abs(c.x) < 2.0f && std::abs(c.z) < 2.0f) << c.x << "," << c.z;
    }
    // The same path object goes in again while it still holds corners, which shows that a failed
    // search empties it and does not leave the old route behind.
    EXPECT_FALSE(NavMesh::CalculatePath({-6.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}, -1, path));
    EXPECT_EQ(path.status(), engine::NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners().empty());
}

TEST_F(NavMeshTest, ARaycastStopsAtTheObstacle) {
    engine::NavMeshHit hit;
    // True means the ray was blocked. The stop lies between -3 and -2, a little before the
    // obstacle itself, because the walkable border keeps some distance from it.
    EXPECT_TRUE(NavMesh::Raycast({-6.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, hit, -1));
    EXPECT_TRUE(hit.hit);
    EXPECT_LT(hit.position.x, -2.0f);
    EXPECT_GT(hit.position.x, -3.0f);
    // At z = 5 the way is clear: the result is false, yet the hit is still filled in, with the end
    // of the ray as its position.
    EXPECT_FALSE(NavMesh::Raycast({-6.0f, 0.0f, 5.0f}, {6.0f, 0.0f, 5.0f}, hit, -1));
    EXPECT_NEAR(hit.position.x, 6.0f, 1e-3f);
}

TEST_F(NavMeshTest, RandomPointsLieOnTheMesh) {
    // A fixed seed lets a failing point come up again on the next run.
    NavMesh::SetRandomSeed(7);
    for (int i = 0; i < 50; ++i) {
        glm::vec3 p;
        ASSERT_TRUE(NavMesh::FindRandomPoint(p, -1));
        engine::NavMeshHit hit;
        // The tiny reach of 0.05 is the real check: a point off the surface would not be found
        // again from where it lies.
        ASSERT_TRUE(NavMesh::SamplePosition(p, hit, 0.05f, -1));
        EXPECT_LE(std::abs(p.x), NavTestScene::kHalfFloor);
    }
    const engine::NavMeshTriangulation t = NavMesh::CalculateTriangulation();
    EXPECT_FALSE(t.indices.empty());
    // Areas are stored per triangle and indices per corner, so there are three indices to one
    // area.
    EXPECT_EQ(t.indices.size(), t.areas.size() * 3);
}

TEST_F(NavMeshTest, RemovingTheMeshLeavesQueriesWithNothing) {
    NavMesh::RemoveNavMeshData(m_id);
    engine::NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({5.0f, 0.0f, 5.0f}, hit, 2.0f, -1));
    EXPECT_EQ(NavMesh::active(), nullptr);
}

// At speed 4 a step of 0.1 covers at most 0.4, so 60 steps allow 24 units for a route of about 13.
// The rest of the steps show that the agent stays put once it has arrived.
TEST_F(NavMeshTest, AnAgentWalksRoundTheObstacleAndStopsAtItsStoppingDistance) {
    engine::GameObject* go = engine::GameObject::Create("Walker");
    // The position is set before the agent is added, so the agent starts on the mesh here;
    // isOnNavMesh is asserted below before any step.
    go->transform()->SetPosition({-6.0f, 0.0f, 0.0f});
    auto* agent = go->AddComponent<engine::NavMeshAgent>();
    agent->SetSpeed(4.0f);
    // At this acceleration full speed takes 4 / 100 = 0.04 s, less than one step, so the start
    // hardly costs distance.
    agent->SetAcceleration(100.0f);
    agent->SetStoppingDistance(0.1f);
    agent->SetObstacleAvoidanceType(0);
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({6.0f, 0.0f, 0.0f}));
    // No step or frame has run yet: the path is ready as soon as SetDestination returns.
    EXPECT_TRUE(agent->hasPath());
    EXPECT_FALSE(agent->pathPending());
    for (int i = 0; i < 60; ++i) {
        agent->Step(0.1f);
        const glm::vec3 p = go->transform()->position();
        // Checked after every step, since a walk cutting through the obstacle could still end at
        // the right place.
        ASSERT_FALSE(std::abs(p.x) < 2.0f && std::abs(p.z) < 2.0f) << "inside the obstacle";
    }
    const glm::vec3 end = go->transform()->position();
    EXPECT_LE(glm::distance(end, glm::vec3(6.0f, 0.0f, 0.0f)), 0.1f + 1e-3f);
    EXPECT_LE(agent->remainingDistance(), 0.1f + 1e-3f);
    EXPECT_NEAR(glm::length(agent->velocity()), 0.0f, 1e-3f);
}

TEST_F(NavMeshTest, AnAgentKeepsToTheMeshWhenItsNodeIsPushedThroughAWall) {
    engine::GameObject* go = engine::GameObject::Create("Pushed");
    go->transform()->SetPosition({-4.0f, 0.0f, 0.0f});
    auto* agent = go->AddComponent<engine::NavMeshAgent>();
    // Moves the transform behind the agent's back. The next Step has to bring it back to the
    // border on the side it came from, between -2.6 and -2, and not out on the far side.
    go->transform()->SetPosition({0.0f, 0.0f, 0.0f});  // into the obstacle
    agent->Step(0.1f);
    const glm::vec3 p = go->transform()->position();
    EXPECT_LT(p.x, -2.0f);
    EXPECT_GT(p.x, -2.6f);
}

TEST_F(NavMeshTest, WarpRefusesAPointFarFromTheMesh) {
    engine::GameObject* go = engine::GameObject::Create("Warped");
    go->transform()->SetPosition({-4.0f, 0.0f, 0.0f});
    auto* agent = go->AddComponent<engine::NavMeshAgent>();
    // A refused warp reports false. The accepted one below starts 0.5 above the floor and is set
    // down on it, with x kept.
    EXPECT_FALSE(agent->Warp({50.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(agent->Warp({4.0f, 0.5f, 4.0f}));
    EXPECT_NEAR(go->transform()->position().y, 0.0f, 0.15f);
    EXPECT_NEAR(go->transform()->position().x, 4.0f, 1e-3f);
}

// Two agents swap places head on along z = 6. The lower number is the more important one, so 10
// holds its line while 90 steps aside.
TEST_F(NavMeshTest, AgentsThatAvoidGiveWayOnlyToEqualOrMoreImportantOnes) {
    auto make = [](const char* name, float x, int priority) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetPosition({x, 0.0f, 6.0f});
        auto* agent = go->AddComponent<engine::NavMeshAgent>();
        agent->SetSpeed(2.0f);
        agent->SetAcceleration(20.0f);
        agent->SetRadius(0.5f);
        agent->SetObstacleAvoidanceType(2);
        agent->SetAvoidancePriority(priority);
        return agent;
    };
    engine::NavMeshAgent* important = make("Important", -4.0f, 10);
    engine::NavMeshAgent* minor = make("Minor", 4.0f, 90);
    ASSERT_TRUE(important->SetDestination({4.0f, 0.0f, 6.0f}));
    ASSERT_TRUE(minor->SetDestination({-4.0f, 0.0f, 6.0f}));
    float importantSideways = 0.0f;
    float minorSideways = 0.0f;
    // By these steps alone each agent covers about 0.2 a step, so they meet near x = 0 after some
    // 20 of them, and 30 take them past each other.
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        important->Step(0.1f);
        minor->Step(0.1f);
        // The largest sideways offset is kept because an agent may be back on its line by the last
        // step.
        importantSideways =
            std::max(importantSideways, std::abs(important->nextPosition().z - 6.0f));
        minorSideways = std::max(minorSideways, std::abs(minor->nextPosition().z - 6.0f));
    }
    EXPECT_GT(minorSideways, 0.2f);
    EXPECT_LT(importantSideways, 0.05f);
}

TEST(NavMeshBakeSettings, AreReadFromJsonAndRefuseUnknownKeys) {
    std::string error;
    auto s = engine::NavMeshBakeSettings::Parse(R"({"cellSize": 0.25, "vertsPerPoly": 4})", &error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_FLOAT_EQ(s->cellSize, 0.25f);
    EXPECT_EQ(s->vertsPerPoly, 4);
    // Keys are matched by exact case, so a misspelt setting is reported by name and not silently
    // skipped.
    EXPECT_FALSE(engine::NavMeshBakeSettings::Parse(R"({"cellsize": 0.25})", &error));
    EXPECT_THAT(error, testing::HasSubstr("unknown bake setting \"cellsize\""));
    // Here the key is known but its value is refused: 4 passes above, 9 does not.
    EXPECT_FALSE(engine::NavMeshBakeSettings::Parse(R"({"vertsPerPoly": 9})", &error));
}

// Registers no mesh, unlike the fixture above: these tests work on geometry and bytes, not on
// queries.
class NavMeshAssetTest : public EngineTest {};

TEST_F(NavMeshAssetTest, RoundTripsThroughItsBytes) {
    auto mesh = NavTestScene::Mesh();
    const std::vector<uint8_t> bytes = engine::NavMeshData::Serialize(mesh->geometry());
    std::string error;
    auto back = engine::NavMeshData::Parse(bytes.data(), bytes.size(), "copy", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->geometry().polys, mesh->geometry().polys);
    EXPECT_EQ(back->triangulationIndices(), mesh->triangulationIndices());
}

TEST_F(NavMeshAssetTest, DamagedBytesAreRefusedWithAReason) {
    const std::vector<uint8_t> good =
        engine::NavMeshData::Serialize(NavTestScene::Mesh()->geometry());
    std::string error;
    // The cast gives the iterator a signed offset; half the bytes are kept, so the data ends too
    // early.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_EQ(engine::NavMeshData::Parse(cut.data(), cut.size(), "cut", &error), nullptr);
    EXPECT_THAT(error, testing::HasSubstr("navigation mesh 'cut'"));
    std::vector<uint8_t> flipped = good;
    // Flips a single bit and leaves the length as it was, so the checksum is what catches it.
    flipped[good.size() / 2] ^= 0x40;
    EXPECT_EQ(engine::NavMeshData::Parse(flipped.data(), flipped.size(), "flip", &error), nullptr);
    EXPECT_THAT(error, testing::HasSubstr("checksum"));
    EXPECT_EQ(engine::NavMeshData::Parse(nullptr, 0, "none", &error), nullptr);

    // Sound checksums over unsound contents: every index is checked before Detour reads it.
    engine::NavMeshGeometry g = NavTestScene::Mesh()->geometry();
    // Valid indices run from 0 to vertCount() - 1, so this is the first one out of range.
    // Serializing after the edit gives the bytes a matching checksum, and parsing gets as far as
    // the index check.
    g.polys[0] = static_cast<uint16_t>(g.vertCount());
    const std::vector<uint8_t> badIndex = engine::NavMeshData::Serialize(g);
    EXPECT_EQ(engine::NavMeshData::Parse(badIndex.data(), badIndex.size(), "index", &error),
              nullptr);
    EXPECT_THAT(error, testing::HasSubstr("names vertex"));
    g = NavTestScene::Mesh()->geometry();
    // Entry 2 is where the first polygon's detail triangles start; 1 << 30 lies far beyond the
    // stored ones.
    g.detailMeshes[2] = 1u << 30;
    const std::vector<uint8_t> badDetail = engine::NavMeshData::Serialize(g);
    EXPECT_EQ(engine::NavMeshData::Parse(badDetail.data(), badDetail.size(), "detail", &error),
              nullptr);
    EXPECT_THAT(error, testing::HasSubstr("detail mesh outside"));
}

// Meshes whose indices are all in range but which Detour's queries cannot survive: its
// closest-point search needs a boundary edge and finite squared distances.
TEST_F(NavMeshAssetTest, GeometryDetourCannotQueryIsRefused) {
    using Edit = void (*)(engine::NavMeshGeometry&);
    // Each case pairs one edit with a part of the message it must cause, so a refusal for some
    // other reason fails the test. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    const struct {
        const char* name;
        Edit edit;
        const char* error;
    } cases[] = {
        {"a folded triangle", [](engine::NavMeshGeometry& g) { g.detailTris[1] = g.detailTris[0]; },
         "repeated corner"},
        {"no boundary edge",
         [](engine::NavMeshGeometry& g) {
             const uint32_t tbase = g.detailMeshes[2], tcount = g.detailMeshes[3];
             for (uint32_t t = tbase; t < tbase + tcount; ++t) {
                 // A detail triangle takes four values, three corners and then its edge flags.
                 // Clearing the flags of the first polygon's triangles leaves it without a
                 // boundary edge.
                 g.detailTris[t * 4 + 3] = 0;
             }
         },
         "no detail edge on its boundary"},
        {"a far detail vertex", [](engine::NavMeshGeometry& g) { g.detailVerts.at(1) = 1.0e20f; },
         "out of reach"},
        {"far bounds", [](engine::NavMeshGeometry& g) { g.boundsMax.y = 1.0e20f; }, "within reach"},
        {"huge cells", [](engine::NavMeshGeometry& g) { g.cellSize = 1.0e8f; }, "too large"},
        {"bounds thinner than a cell",
         [](engine::NavMeshGeometry& g) { g.boundsMax.z = g.boundsMin.z + 1.0e-9f; },
         "narrower than a cell"},
        {"a polygon folded flat",
         [](engine::NavMeshGeometry& g) {
             // Three corners now name the same vertex. Its index is still in range, so an index
             // check alone would let this through.
             g.polys[1] = g.polys[0];
             g.polys[2] = g.polys[0];
         },
         "no area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for every case, so that edits do not pile up and hide which one was
        // refused.
        engine::NavMeshGeometry g = NavTestScene::Mesh()->geometry();
        c.edit(g);
        const std::vector<uint8_t> bytes = engine::NavMeshData::Serialize(g);
        std::string error;
        EXPECT_EQ(engine::NavMeshData::Parse(bytes.data(), bytes.size(), c.name, &error), nullptr);
        EXPECT_THAT(error, testing::HasSubstr(c.error));
    }
}

}  // namespace
}  // namespace enginetest
