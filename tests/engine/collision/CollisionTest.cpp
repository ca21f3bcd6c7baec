/*
 * Builds small scenes of box, sphere, capsule and mesh colliders and checks what rays hit in them
 * and which trigger messages their overlaps send. Ray queries are asked directly after the scene
 * is set up, whereas trigger messages come out of running frames, so those tests change the scene,
 * call Frames and then read the log. A TriggerLog component on an object gathers the messages it
 * receives in order of arrival, and the tests compare that list as a whole, so a missing, extra or
 * misplaced message fails.
 */
#include <any>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/collision/Colliders.h"
#include "engine/collision/Physics.h"
#include "engine/collision/Rigidbody.h"
#include "engine/scene/Lifecycle.h"

#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Physics;

/// Records trigger messages as "<message> <other object>".
class TriggerLog : public engine::Behaviour {
    ENGINE_COMPONENT(TriggerLog)

public:
    std::vector<std::string> events;
    bool ReceiveMessage(std::string_view method, const std::any& arg) override {
        // Messages of other kinds are declined with false before arg is touched, since their
        // payload need not be a collider.
        if (!method.starts_with("OnTrigger")) {
            return false;
        }
        // any_cast needs the exact type held: a payload stored as BoxCollider* would throw
        // bad_any_cast here, so the sender has to pass a plain engine::Collider*.
        auto* other = std::any_cast<engine::Collider*>(arg);
        events.push_back(std::string(method) + " " + other->gameObject()->name());
        return true;
    }
};
ENGINE_DEFINE_COMPONENT(TriggerLog, engine::Behaviour)

class CollisionTest : public EngineTest {
protected:
    // The collider belongs to the new object, so callers keep the returned pointer for access and
    // never delete it.
    engine::BoxCollider* Box(const char* name, glm::vec3 at, glm::vec3 size) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->SetSize(size);
        return box;
    }
};

TEST_F(CollisionTest, RaycastsFindTheNearestColliderInTheMask) {
    engine::BoxCollider* near = Box("Near", {5, 0, 0}, {1, 1, 1});
    engine::BoxCollider* far = Box("Far", {10, 0, 0}, {1, 1, 1});
    far->gameObject()->SetLayer(8);
    engine::RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider, near);
    // The box is 1 wide and centred at x = 5, so its near face lies at 5 - 0.5 = 4.5, with a
    // normal pointing back along the ray.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // The mask has one bit per layer: 1 << 8 admits layer 8 alone, so the ray passes through the
    // nearer box.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, 1 << 8));
    EXPECT_EQ(hit.collider, far);
    // The range of 4 ends short of the first face at 4.5.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 4.0f));
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, -1).size(), 2u);
    // Moved nodes are seen without a step.
    near->transform()->SetPosition({0, 5, 0});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, -1));
    EXPECT_EQ(hit.collider, far);
    // A direction of zero length gives no hit rather than an error.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));
}

TEST_F(CollisionTest, ShapesFollowTheirNodesScale) {
    auto* sphere = engine::GameObject::Create("Ball")->AddComponent<engine::SphereCollider>();
    sphere->SetRadius(1.0f);
    sphere->transform()->SetLocalScale({2, 1, 1});
    engine::RaycastHit hit;
    // Radius 1 times the x scale of 2 puts the surface at x = -2. The three shapes sit at z = 0,
    // 10 and 20 so that no ray meets another test's shape.
    ASSERT_TRUE(Physics::Raycast({-10, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.point.x, -2.0f, 1e-2f);
    auto* capsule = engine::GameObject::Create("Pill")->AddComponent<engine::CapsuleCollider>();
    capsule->SetHeight(4.0f);
    capsule->SetRadius(0.5f);
    capsule->transform()->SetPosition({0, 0, 10});
    ASSERT_TRUE(Physics::Raycast({0, 10, 10}, {0, -1, 0}, hit));
    // Height counts the round caps: 4 / 2 = 2 above the centre. Were the radius added on top, the
    // hit would be at 2.5.
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-2f);
    auto* mesh = engine::GameObject::Create("Floor")->AddComponent<engine::MeshCollider>();
    // Nine indices name three triangles over four vertices. The ray below goes through the middle
    // of the square, on the edge shared by the two valid triangles, so it also checks that no gap
    // opens there.
    mesh->SetMesh({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 2, 1, 0, 3, 2, 0, 9, 1});
    mesh->transform()->SetPosition({0, -3, 20});
    EXPECT_EQ(mesh->triangles().size(), 6u);  // the triangle naming vertex 9 is dropped
    ASSERT_TRUE(Physics::Raycast({0, 0, 20}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
}

TEST_F(CollisionTest, ATriggerReportsEnterStayAndExitOfAMovingBody) {
    engine::BoxCollider* volume = Box("Volume", {0, 0, 0}, {2, 2, 2});
    volume->SetIsTrigger(true);
    auto* log = volume->gameObject()->AddComponent<TriggerLog>();
    engine::BoxCollider* walker = Box("Walker", {-5, 0, 0}, {0.5f, 0.5f, 0.5f});
    walker->gameObject()->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* walkerLog = walker->gameObject()->AddComponent<TriggerLog>();
    for (float x = -5.0f; x <= 5.0f; x += 1.0f) {
        walker->transform()->SetPosition({x, 0, 0});
        Frames(1);
    }
    // The half sizes are 1 and 0.25, so the boxes overlap while |x| < 1.25. The steps x = -1, 0
    // and 1 give Enter, Stay and Stay, and x = 2 gives Exit.
    EXPECT_THAT(log->events, testing::ElementsAre("OnTriggerEnter Walker", "OnTriggerStay Walker",
                                                  "OnTriggerStay Walker", "OnTriggerExit Walker"));
    // Both sides of the pair are told, each with the other's name, though only the volume is a
    // trigger.
    EXPECT_EQ(walkerLog->events.size(), 4u);
    EXPECT_EQ(walkerLog->events.front(), "OnTriggerEnter Volume");
}

TEST_F(CollisionTest, NoTriggerMessagesWithoutABodyOrAcrossIgnoredLayers) {
    engine::BoxCollider* volume = Box("Volume", {0, 0, 0}, {2, 2, 2});
    volume->SetIsTrigger(true);
    auto* log = volume->gameObject()->AddComponent<TriggerLog>();
    engine::BoxCollider* still = Box("Still", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    // The boxes overlap from the start, but neither object has a Rigidbody, so the pair stays
    // silent.
    Frames(2);
    EXPECT_TRUE(log->events.empty());
    // A body added while inside is seen at once.
    auto* body = still->gameObject()->AddComponent<engine::Rigidbody>();
    Frames(1);
    EXPECT_THAT(log->events, testing::ElementsAre("OnTriggerEnter Still"));
    log->events.clear();
    still->gameObject()->SetLayer(9);
    Physics::IgnoreLayerCollision(0, 9);
    // The setting holds for the pair of layers in either order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 0));
    Frames(1);
    // Nothing has moved: a pair that becomes ignored while overlapping is closed with an Exit.
    EXPECT_THAT(log->events, testing::ElementsAre("OnTriggerExit Still"));
    (void)body;
}

TEST_F(CollisionTest, ADestroyedColliderSendsNothingMore) {
    engine::BoxCollider* volume = Box("Volume", {0, 0, 0}, {2, 2, 2});
    volume->SetIsTrigger(true);
    auto* log = volume->gameObject()->AddComponent<TriggerLog>();
    engine::BoxCollider* walker = Box("Walker", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    walker->gameObject()->AddComponent<engine::Rigidbody>();
    Frames(1);
    engine::Destroy(walker->gameObject());
    Frames(2);
    // Destroying the walker ends the overlap without an Exit, unlike ignoring its layer.
    EXPECT_THAT(log->events, testing::ElementsAre("OnTriggerEnter Walker"));
}

}  // namespace
}  // namespace enginetest
