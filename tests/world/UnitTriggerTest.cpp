/*
 * Checks trigger volumes in two forms. A plain trigger collider passes its messages to a component
 * on the same object, which VolumeLog records. A Unit given SetTrigger becomes a volume itself:
 * its callback gets the visitor and a flag, 1 on entering, 2 while staying and 3 on leaving, and
 * its return value acts on the volume. VolumeTest sets up such a gate at the origin and logs each
 * call, and visitors get a rigid body so that they are sensed.
 */
#include <any>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/collision/Colliders.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "UnitFixture.h"

namespace worldtest {
namespace {

/// What a volume hears, as "<message> <object>".
class VolumeLog : public engine::Behaviour {
    ENGINE_COMPONENT(VolumeLog)

public:
    std::vector<std::string> events;
    // Repeats of the latest message are dropped, so a stay of many frames leaves one entry. Only
    // the message name is compared: a second object sending the same message straight after would
    // not be logged. False tells the sender that the message was not handled.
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
    // The box spans x from -0.5 to 0.5 and z from 4 to 8, so a walk along z = 6 passes right
    // through it.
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
    // Height and radius include the unit's scale: 2 × 2 = 4 and 0.3 × 2 = 0.6. The bound size does
    // not, as the sphere of radius 1.5 below still measures 3 at scale 2.
    EXPECT_FLOAT_EQ(unit->height(), 4.0f);
    EXPECT_FLOAT_EQ(unit->radius(), 0.6f);
    // The cached collider goes; the unit looks again and finds the new one.
    engine::DestroyImmediate(unit->gameObject()->GetComponent<engine::Collider>());
    auto* sphere = unit->gameObject()->AddComponent<engine::SphereCollider>();
    sphere->SetRadius(1.5f);
    EXPECT_EQ(unit->boundSize(), glm::vec3(3.0f));
    EXPECT_EQ(unit->cachedCollider(), sphere);
}

// A unit's trigger volume with a script-like callback that records what it hears, as
// "<flag> <unit> <real seconds since the volume was set>", and answers `answer`.
class VolumeTest : public UnitTest {
protected:
    VolumeTest() {
        m_gate = MakeUnit("Gate", {0, 0, 0}, true);
        m_start = engine::Time::realtimeSinceStartup();
        m_gate->SetTrigger(
            [this](Unit* unit, int32_t flag) {
                heard.push_back(flag);
                who.push_back(unit->gameObject()->name());
                when.push_back(engine::Time::realtimeSinceStartup() - m_start);
                // A test that needs to do something inside the callback sets onHeard; otherwise
                // the fixed `answer` is returned.
                return onHeard ? onHeard(unit, flag) : answer;
            },
            {2, 2, 2});
    }
    // Without the rigid body the volume would not notice the unit.
    Unit* Visitor(const glm::vec3& at) {
        Unit* unit = MakeUnit("Visitor", at);
        unit->SetRigidBodyEnable(true);
        return unit;
    }

    Unit* m_gate = nullptr;
    float m_start = 0.0f;
    std::vector<int32_t> heard;
    std::vector<std::string> who;
    std::vector<float> when;
    int32_t answer = 0;
    std::function<int32_t(Unit*, int32_t)> onHeard;
};

TEST_F(VolumeTest, TheVolumeIsTheUnitsOwnBodyMadeATriggerOfTheGivenShape) {
    auto* box = m_gate->gameObject()->GetComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_EQ(box->size(), glm::vec3(2, 2, 2));
    EXPECT_EQ(box->center(), glm::vec3(0));
    EXPECT_EQ(m_gate->boundSize(), glm::vec3(2, 2, 2));

    // A flat size makes a sphere of radius size.y; the capsule body goes.
    Unit* tower = MakeUnit("Tower", {5, 0, 0});
    // With x and z at zero the shape is a sphere whose radius is y, so its bounds are 3 across.
    tower->SetTrigger([](Unit*, int32_t) { return 0; }, {0, 1.5f, 0});
    // The old capsule has gone by the end of this frame; the check below relies on that.
    Frames(1);
    auto* sphere = tower->gameObject()->GetComponent<engine::SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius(), 1.5f);
    EXPECT_TRUE(sphere->isTrigger());
    EXPECT_EQ(tower->gameObject()->GetComponent<engine::CapsuleCollider>(), nullptr);
    EXPECT_EQ(tower->boundSize(), glm::vec3(3.0f));
    // Set again with the same shape: the collider is kept, resized.
    tower->SetTrigger([](Unit*, int32_t) { return 0; }, {0, 0.5f, 0});
    EXPECT_EQ(tower->gameObject()->GetComponent<engine::SphereCollider>(), sphere);
    EXPECT_FLOAT_EQ(sphere->radius(), 0.5f);
}

TEST_F(VolumeTest, WithoutACallbackItWarnsAndAddsNothing) {
    Unit* tower = MakeUnit("Tower", {5, 0, 0});
    tower->SetTrigger(UnitEvent(), {1, 1, 1});
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "SetTrigger callback is null: Tower (Unit)"));
    EXPECT_EQ(tower->gameObject()->GetComponent<UnitTrigger>(), nullptr);
    // The unit's body is untouched: the call gives up before it replaces the collider.
    EXPECT_NE(tower->gameObject()->GetComponent<engine::CapsuleCollider>(), nullptr);
}

TEST_F(VolumeTest, AUnitStandingInsideIsReportedOnceASecond) {
    Unit* visitor = Visitor({0.5f, 0, 0});
    // The reports fall at 0, 1, 2 and 3 seconds. Stopping at 3.5 keeps clear of both the last one
    // and the next.
    Frames(static_cast<int>(3.5f / kFrame));
    ASSERT_EQ(heard, (std::vector<int32_t>{1, 2, 2, 2}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(when[i] - when[0], static_cast<float>(i), 2 * kFrame) << "stay " << i;
    }
    EXPECT_TRUE(m_gate->gameObject()->GetComponent<UnitTrigger>()->Remembers(visitor));
}

TEST_F(VolumeTest, AUnitWalkingThroughEntersAndLeaves) {
    AddMesh();
    m_gate->SetPosition({0, 0, 6});  // clear of the mesh's obstacle
    Unit* visitor = Visitor({-6, 0, 6});
    visitor->SetNavEnable(true);
    Frames(1);
    visitor->MoveTo({6, 0, 6});
    ASSERT_TRUE(FramesUntil(300, [&] { return !visitor->isNavMoving(); }));
    Frames(2);
    // How many stays come in between depends on how long the crossing takes, so only the first and
    // last reports are fixed.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.front(), UnitTrigger::kEnter);
    EXPECT_EQ(heard.back(), UnitTrigger::kExit);
    EXPECT_EQ(who.front(), "Visitor");
    EXPECT_FALSE(m_gate->gameObject()->GetComponent<UnitTrigger>()->Remembers(visitor));
}

TEST_F(VolumeTest, AUnitDestroyedInsideIsReportedAsLeavingWhileItStillExists) {
    Unit* visitor = Visitor({0.5f, 0, 0});
    Frames(3);
    ASSERT_EQ(heard, (std::vector<int32_t>{1}));
    engine::Destroy(visitor->gameObject());
    // More than a second, so a stay report for the departed unit would have shown up by now.
    Frames(40);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(who.back(), "Visitor");
}

TEST_F(VolumeTest, TheCallbacksAnswerActsOnTheVolume) {
    struct Case {
        int32_t answer;
        bool colliderOn, objectActive, objectAlive;
    };
    // Answer 1 switches the collider off, 2 deactivates the object and 3 destroys it. Other
    // values, negative ones too, change nothing.
    const Case cases[] = {
        {0, true, true, true},  {1, false, true, true}, {2, true, false, true},
        {3, true, true, false}, {7, true, true, true},  {-1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Placed 20 away so that the fixture's own gate does not sense this visitor.
        Unit* gate = MakeUnit("Gate2", {20, 0, 0}, true);
        std::vector<int32_t> flags;
        gate->SetTrigger(
            [&, a = c.answer](Unit*, int32_t flag) {
                flags.push_back(flag);
                return a;
            },
            {2, 2, 2});
        Unit* visitor = Visitor({20.5f, 0, 0});
        engine::Handle<engine::GameObject> gateObject(gate->gameObject());
        // Time for the entry and one stay report at 1 second, but not for a second stay.
        Frames(static_cast<int>(1.5f / kFrame));
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags.front(), UnitTrigger::kEnter);
        if (c.answer >= 1 && c.answer <= 3) {
            // The volume no longer senses: one report and nothing more.
            EXPECT_EQ(flags, (std::vector<int32_t>{1}));
        } else {
            EXPECT_EQ(flags, (std::vector<int32_t>{1, 2}));
        }
        ASSERT_EQ(gateObject.Get() != nullptr, c.objectAlive);
        if (c.objectAlive) {
            EXPECT_EQ(gateObject->activeSelf(), c.objectActive);
            EXPECT_EQ(gateObject->GetComponent<engine::BoxCollider>()->enabled(), c.colliderOn);
            engine::Destroy(gateObject.Get());
        }
        // The callback writes to `flags` by reference, so the units are removed and a frame is run
        // before that vector goes out of scope.
        engine::Destroy(visitor->gameObject());
        Frames(1);
    }
}

TEST_F(VolumeTest, AVolumeDestroyedAtOnceFromItsOwnCallbackIsNotTouchedAgain) {
    onHeard = [this](Unit*, int32_t) {
        engine::DestroyImmediate(m_gate->gameObject());
        return 1;  // would disable the volume's collider, which has gone
    };
    // Both visitors stand inside from the start. The first report destroys the gate, so neither
    // the second visitor nor a later stay may be reported.
    Visitor({0.5f, 0, 0});
    Visitor({-0.5f, 0, 0});
    Frames(40);
    EXPECT_EQ(heard, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace worldtest
