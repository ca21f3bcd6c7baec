#include <any>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/collision/Colliders.h"
#include "engine/scene/GameObject.h"

#include "UnitFixture.h"

namespace worldtest {
namespace {

/// What a volume hears, as "<message> <object>".
class VolumeLog : public engine::Behaviour {
    ENGINE_COMPONENT(VolumeLog)

public:
    std::vector<std::string> events;
    bool ReceiveMessage(std::string_view method, const std::any& arg) override {
        if (!method.starts_with("OnTrigger")) {
            return false;
        }
        if (events.empty() || !events.back().starts_with(method)) {
            events.push_back(std::string(method) + " " +
                             std::any_cast<engine::Collider*>(arg)->gameObject()->name());
        }
        return true;
    }
};
ENGINE_DEFINE_COMPONENT(VolumeLog, engine::Behaviour)

class UnitTriggerTest : public UnitTest {
protected:
    UnitTriggerTest() { AddMesh(); }
};

TEST_F(UnitTriggerTest, AUnitWalkingThroughAVolumeEntersStaysAndLeaves) {
    engine::GameObject* volume = engine::GameObject::Create("Gate");
    volume->transform()->SetPosition({0, 1, 6});
    auto* box = volume->AddComponent<engine::BoxCollider>();
    box->SetSize({1, 2, 4});
    box->SetIsTrigger(true);
    auto* log = volume->AddComponent<VolumeLog>();

    Unit* unit = MakeUnit("Hero", {-6, 0, 6});
    unit->SetNavEnable(true);
    Frames(1);
    unit->MoveTo({6, 0, 6});
    Frames(120);
    EXPECT_TRUE(log->events.empty());  // no body, no trigger messages

    unit->SetRigidBodyEnable(true);
    EXPECT_TRUE(unit->rigidBodyEnable());
    unit->MoveTo({-6, 0, 6});
    EXPECT_TRUE(FramesUntil(300, [&] { return !unit->isNavMoving(); }));
    Frames(2);
    EXPECT_THAT(log->events, testing::ElementsAre("OnTriggerEnter Hero", "OnTriggerStay Hero",
                                                  "OnTriggerExit Hero"));
    unit->SetRigidBodyEnable(false);
    EXPECT_FALSE(unit->rigidBodyEnable());
}

TEST_F(UnitTriggerTest, TheBodyBoundsFollowAReplacedCollider) {
    Unit* unit = MakeUnit("Hero", {0, 0, 6});
    EXPECT_EQ(unit->boundSize(), glm::vec3(0.6f, 2.0f, 0.6f));
    unit->SetScale(2.0f);
    EXPECT_FLOAT_EQ(unit->height(), 4.0f);
    EXPECT_FLOAT_EQ(unit->radius(), 0.6f);
    // The cached collider goes; the unit looks again and finds the new one.
    engine::DestroyImmediate(unit->gameObject()->GetComponent<engine::Collider>());
    auto* sphere = unit->gameObject()->AddComponent<engine::SphereCollider>();
    sphere->SetRadius(1.5f);
    EXPECT_EQ(unit->boundSize(), glm::vec3(3.0f));
    EXPECT_EQ(unit->cachedCollider(), sphere);
}

}  // namespace
}  // namespace worldtest
