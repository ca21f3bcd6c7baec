/*
 * Checks the navigation helpers and the polygon shapes that a mesh is built from. The NavMeshTool
 * tests query a mesh that the fixture adds before each test: nearest points, stepped rays, areas,
 * corner paths, random points and roam loops. Path and roam queries return a count, and the points
 * are then fetched by index. The NavMeshPoly tests check the triangulation by itself, and the last
 * test runs it through a NavMeshBuilder refresh into a collider.
 */
#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/collision/Colliders.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBaker.h"
#include "engine/scene/GameObject.h"

#include "UnitFixture.h"
#include "tests/support/NavTestMesh.h"
#include "world/NavMeshPoly.h"
#include "world/NavMeshTool.h"

namespace worldtest {
namespace {

// The mesh is added in the constructor, so each test starts with it in place. A test that needs
// other ground has to remove it first.
class NavMeshToolTest : public UnitTest {
protected:
    NavMeshToolTest() { AddMesh(); }
};

TEST_F(NavMeshToolTest, TheWideningSearchDoublesItsReachAndCarriesNotFound) {
    // 3 above the floor: found with reach 4 (1 and 2 are too short).
    const auto found = NavMeshTool::FindValidNavMeshPos({5, 3, 5}, NavMeshTool::areaWalkable);
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->y, 0.0f, 0.15f);
    // An empty optional leaves the origin free to be a real result. CheckValidNavMeshPos folds
    // both into the zero point, so its callers cannot tell them apart.
    EXPECT_FALSE(NavMeshTool::FindValidNavMeshPos({5000, 0, 0}, NavMeshTool::areaWalkable));
    // Scripts keep their zero point for "not found".
    EXPECT_EQ(NavMeshTool::CheckValidNavMeshPos({5000, 0, 0}, 17), glm::vec3(0.0f));
}

TEST_F(NavMeshToolTest, TheSteppedRaySamplesUpToOneStepShortOfTheTarget) {
    engine::NavMeshHit hit = NavMeshTool::Raycast({5, 10, 5}, {5, 0, 5}, -1, 1.0f);
    ASSERT_TRUE(hit.hit);  // the 10th sample, at 1 above the floor
    // The distance runs from the ray's start to the point on the mesh, about 10, not to the sample
    // that found it, which is 9 along the ray.
    EXPECT_NEAR(hit.distance, 10.0f, 0.15f);
    // The ray is 10 long: 24 steps of 0.4 reach 9.6, which leaves the last sample at 10.5 − 9.6 =
    // 0.9.
    hit = NavMeshTool::Raycast({5, 10.5f, 5}, {5, 0.5f, 5}, -1, 0.4f);
    EXPECT_FALSE(hit.hit);  // its last sample is 0.9 up, out of reach
    // A step that is zero or negative would never reach the target. NAN needs its own case because
    // every ordered comparison with it is false, so a plain "density <= 0" test would let it
    // through.
    for (float density : {0.0f, -1.0f, NAN}) {
        hit = NavMeshTool::Raycast({5, 1, 5}, {5, -1, 5}, -1, density);
        EXPECT_FALSE(hit.hit) << density;
        EXPECT_EQ(hit.position, glm::vec3(0.0f));
    }
    EXPECT_FALSE(NavMeshTool::Raycast({5, 1, 5}, {5, 1, 5}, -1, 1.0f).hit);  // no length
}

TEST_F(NavMeshToolTest, TheAreaUnderAPoint) {
    EXPECT_EQ(NavMeshTool::CheckNavMeshArea({5, 0, 5}, 5.0f), NavMeshTool::areaWalkableGround);
    // 20 above the floor is beyond the reach of 5, and 0 is the answer for no area.
    EXPECT_EQ(NavMeshTool::CheckNavMeshArea({5, 20, 5}, 5.0f), 0);
}

TEST_F(NavMeshToolTest, CornerQueriesShareOneBuffer) {
    const int first = NavMeshTool::CalculatePathByPoint({-6, 0, 0}, {6, 0, 0}, -1);
    // At least three corners means that the path bends on its way along z = 0. The path along z =
    // 6 is straight and has just its two ends.
    ASSERT_GE(first, 3);
    // Copied out now, because the next path query overwrites the buffer. Corners must be read
    // before another path is calculated.
    const glm::vec3 last = NavMeshTool::GetCorner(first - 1);
    EXPECT_NEAR(last.x, 6.0f, 0.01f);
    EXPECT_EQ(NavMeshTool::CalculatePathByPoint({-6, 0, 6}, {6, 0, 6}, -1), 2);
    EXPECT_NEAR(NavMeshTool::GetCorner(1).z, 6.0f, 0.01f);  // overwritten
    // The target lies off the mesh, so the count is 0.
    EXPECT_EQ(NavMeshTool::CalculatePathByPoint({-6, 0, 0}, {60, 0, 0}, -1), 0);
    EXPECT_EQ(NavMeshTool::GetCorner(64), glm::vec3(0.0f));
}

TEST_F(NavMeshToolTest, RandomPointsLieInsideTheMesh) {
    // A fixed seed makes the 40 rounds repeatable, so a failure can be reproduced.
    NavMeshTool::SetRandomSeed(3);
    for (int i = 0; i < 40; ++i) {
        const glm::vec3 p = NavMeshTool::RandomPos();
        engine::NavMeshHit hit;
        EXPECT_TRUE(engine::NavMesh::SamplePosition(p, hit, 0.05f, -1)) << p.x << "," << p.z;
        const glm::vec3 q = NavMeshTool::RandomAreaPos({6, 0, 6}, 2.0f);
        // The bound is twice the radius passed in: a point may land more than 2 from the centre,
        // so callers must not take the radius as a strict limit.
        EXPECT_LE(glm::distance(q, glm::vec3(6, 0, 6)), 4.0f);
        EXPECT_TRUE(engine::NavMesh::SamplePosition(q, hit, 0.05f, -1));
    }
}

TEST_F(NavMeshToolTest, TheRoamLoopTakesEveryThirdDirectionOnOpenGround) {
    // The fixture's mesh has to go first, or its shape would still take part in the roam queries.
    engine::NavMesh::RemoveAllNavMeshData();
    engine::WalkableGeometry open;
    // The top of the box is at y = 0, which makes a flat 40 × 40 floor around the origin, wide
    // enough for a roam radius of 5 in any direction.
    open.AddBox({-20, -0.5f, -20}, {20, 0, 20}, 0);
    std::string error;
    auto plane =
        engine::NavMeshBaker::Bake(open, testsupport::NavTestScene::Settings(), "open", &error);
    ASSERT_NE(plane, nullptr) << error;
    engine::NavMesh::AddNavMeshData(plane);
    NavMeshTool::SetRandomSeed(11);
    ASSERT_EQ(NavMeshTool::CalculateRoamPath({0, 0, 0}, 5.0f), 4);
    for (int i = 0; i < 3; ++i) {
        // The start is the origin, so a point's length is its distance from the start.
        EXPECT_NEAR(glm::length(NavMeshTool::GetRoam(i)), 5.0f, 0.2f);
    }
    EXPECT_EQ(NavMeshTool::GetRoam(3), glm::vec3(0.0f));             // the start closes the loop
    EXPECT_EQ(NavMeshTool::CalculateRoamPath({0, 50, 0}, 5.0f), 0);  // no area under it
}

TEST(NavMeshPolyTriangulate, KeepsTheFanForConvexPolygonsFacingUp) {
    const std::vector<glm::vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // In the order given, (b − a) × (c − b) points down, so each triangle of the fan is turned
    // round: 0, 1, 2 becomes 2, 1, 0. The reversed square already faces up and keeps the plain
    // fan.
    EXPECT_EQ(NavMeshPoly::Triangulate(square), (std::vector<int>{2, 1, 0, 3, 2, 0}));
    const std::vector<glm::vec3> reversed = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(NavMeshPoly::Triangulate(reversed), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    // Two points enclose nothing and give no triangles.
    EXPECT_TRUE(NavMeshPoly::Triangulate({{0, 0, 0}, {1, 0, 0}}).empty());
}

TEST(NavMeshPolyTriangulate, CoversAConcavePolygonWithoutLeavingIt) {
    // An L: the fan from vertex 0 would cross the notch.
    const std::vector<glm::vec3> l = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1},
                                      {1, 0, 1}, {1, 0, 2}, {0, 0, 2}};
    const std::vector<int> t = NavMeshPoly::Triangulate(l);
    // Six vertices make 6 − 2 = 4 triangles, 12 indices.
    ASSERT_EQ(t.size(), 12u);
    float area = 0.0f;
    for (size_t i = 0; i < t.size(); i += 3) {
        const glm::vec3& a = l[static_cast<size_t>(t[i])];
        const glm::vec3& b = l[static_cast<size_t>(t[i + 1])];
        const glm::vec3& c = l[static_cast<size_t>(t[i + 2])];
        const glm::vec3 n = glm::cross(b - a, c - b);
        EXPECT_GT(n.y, 0.0f);  // faces up
        // The polygon is flat, so half the cross product's y is the triangle's area. The sum must
        // be 2 × 2 − 1 = 3: a gap would make it smaller and an overlap larger.
        area += n.y / 2.0f;
        const glm::vec3 centre = (a + b + c) / 3.0f;
        EXPECT_FALSE(centre.x > 1.0f && centre.z > 1.0f) << "a triangle in the notch";
    }
    EXPECT_NEAR(area, 3.0f, 1e-5f);
}

TEST_F(NavMeshToolTest, APolygonRefreshBakesItsOffsetAndFeedsItsCollider) {
    engine::GameObject* builderObject = engine::GameObject::Create("whatever");
    auto* builder = builderObject->AddComponent<NavMeshBuilder>();
    // Adding the builder renames and tags its object, whatever name it was created with.
    EXPECT_EQ(builderObject->name(), "NavMeshBuilder");
    EXPECT_EQ(builderObject->tag(), "EditorOnly");
    engine::GameObject* polyObject = engine::GameObject::Create("Poly");
    polyObject->transform()->SetParent(builderObject->transform());
    polyObject->AddComponent<engine::MeshCollider>();
    auto* poly = polyObject->AddComponent<NavMeshPoly>();
    poly->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    polyObject->transform()->SetLocalPosition({5, 0, 5});
    builder->polys.emplace_back(poly);
    // Refresh moves the offset into the vertices, (1, 0, 0) + (5, 0, 5) = (6, 0, 5), and sets the
    // local position back to zero. Without the reset the offset would count twice, and again with
    // each further refresh.
    builder->Refresh();
    EXPECT_EQ(poly->vertices[1], glm::vec3(6, 0, 5));
    EXPECT_EQ(polyObject->transform()->localPosition(), glm::vec3(0.0f));
    // The size counts indices, not triangles: one triangle has 3.
    EXPECT_EQ(polyObject->GetComponent<engine::MeshCollider>()->triangles().size(), 3u);
    engine::Destroy(polyObject);
    // Destroy takes effect with the frame, so the tick is needed before the next Refresh can find
    // the polygon gone and drop its entry from polys.
    Frames(1);
    builder->Refresh();
    EXPECT_TRUE(builder->polys.empty());
}

}  // namespace
}  // namespace worldtest
