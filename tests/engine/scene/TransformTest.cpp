/*
 * Pins down the rotation conventions, the conversion between local and world space, and the order
 * of children. Angles are in degrees, with pitch in x and yaw in y. Expected vectors are worked
 * out by hand and compared with a small tolerance.
 */
#include <gmock/gmock.h>

#include "engine/core/Conventions.h"

#include "tests/engine/EngineFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using TransformTest = EngineTest;

// Compares each axis by itself, as sines and cosines leave rounding errors that an exact
// comparison would trip over.
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(TransformTest, YawTurnsForwardTowardsRight) {
    ExpectNear(EulerToQuat({0, 90, 0}) * kForward, kRight);
    ExpectNear(EulerToQuat({90, 0, 0}) * kForward, -kUp);  // positive pitch looks down
    // Yaw is reported from 0 up to 360, so -90 comes back as 270.
    EXPECT_NEAR(YawOf(EulerToQuat({0, -90, 0})), 270.0f, 1e-3f);
    // The round trip can return the same numbers because pitch stays under 90 degrees, where yaw
    // and roll don't merge, and no angle is negative.
    const glm::vec3 cases[] = {{10, 20, 30}, {0, 350, 0}, {80, 45, 10}, {0, 0, 0}};
    for (const glm::vec3& e : cases) {
        ExpectNear(QuatToEuler(EulerToQuat(e)), e);
    }
}

TEST_F(TransformTest, WorldAndLocalFollowTheParent) {
    Transform* parent = GameObject::Create("P")->transform();
    Transform* child = GameObject::Create("C")->transform();
    parent->SetPosition({10, 0, 0});
    parent->SetLocalEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 2, 2});
    child->SetParent(parent, false);
    child->SetLocalPosition({0, 0, 1});
    // Scale first, then rotation, then position: (0, 0, 1) becomes (0, 0, 2), a yaw of 90 turns it
    // to (2, 0, 0), and adding (10, 0, 0) gives 12.
    ExpectNear(child->position(), {12, 0, 0});
    ExpectNear(child->forward(), kRight);
    ExpectNear(parent->InverseTransformPoint(child->position()), {0, 0, 1});
    child->SetParent(nullptr, true);  // world position stays
    ExpectNear(child->position(), {12, 0, 0});
    ExpectNear(child->lossyScale(), {2, 2, 2});
    // Keeping the world position means the local values are recomputed: the world scale of 2 under
    // a parent of scale 2 becomes 1 again.
    child->SetParent(parent, true);
    ExpectNear(child->localPosition(), {0, 0, 1});
    ExpectNear(child->localScale(), {1, 1, 1});
}

TEST_F(TransformTest, ChildrenKeepTheirOrder) {
    Transform* root = GameObject::Create("R")->transform();
    Transform* a = GameObject::Create("A")->transform();
    Transform* b = GameObject::Create("B")->transform();
    Transform* c = GameObject::Create("C")->transform();
    for (Transform* t : {a, b, c}) {
        t->SetParent(root);
    }
    c->SetAsFirstSibling();
    EXPECT_THAT(root->children(), ::testing::ElementsAre(c, a, b));
    // An index past the end is clamped to the last place, here 2 of three children.
    a->SetSiblingIndex(99);
    EXPECT_THAT(root->children(), ::testing::ElementsAre(c, b, a));
    EXPECT_EQ(a->GetSiblingIndex(), 2);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
}

}  // namespace
