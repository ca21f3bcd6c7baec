/*
 * Builds the small world that the unit tests run in: a runtime ticked by hand and an animator
 * controller made from one table of motions. The table is read twice, once to write the
 * controller's JSON and once to supply the clips its states name, so the two cannot drift apart.
 * The constructor prepares both, after which tests add the mesh and units and advance time with
 * Frames.
 */
#include "UnitFixture.h"

#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/app/Application.h"
#include "engine/collision/Colliders.h"
#include "engine/loop/Time.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/GameObject.h"

#include "tests/support/NavTestMesh.h"

namespace worldtest {
namespace {

struct Motion {
    const char* name;
    float length;
    bool loop;
};

// A new row gets its state, clip and transition with no other change. The "Idle" row must stay,
// because the JSON names it as the default state.
constexpr Motion kMotions[] = {
    {"Idle", 1.0f, true},      {"Walk", 1.0f, true},      {"Run", 0.6f, true},
    {"Jump", 1.0f, false},     {"Attacked", 0.5f, false}, {"Die", 1.0f, false},
    {"FloatUp", 0.5f, false},  {"Floating", 0.6f, false}, {"FloatDown", 0.5f, false},
    {"FallDown", 0.5f, false}, {"Falling", 0.6f, false},  {"FallUp", 0.5f, false},
    {"Long", 6.0f, false},
};

}  // namespace

std::string MotionControllerJson() {
    std::string states;
    std::string transitions;
    for (const Motion& m : kMotions) {
        // Doubled braces print as single ones, and a bool prints as true or false, which is valid
        // JSON. The Jump row gives {"name": "Jump", "clip": "Jump", "loop": false}, with a comma
        // before it as the list is no longer empty.
        states += fmt::format(R"({}{{"name": "{}", "clip": "{}", "loop": {}}})",
                              states.empty() ? "" : ",", m.name, m.name, m.loop);
        transitions += fmt::format(
            R"({}{{"to": "{}", "duration": 0.1, "conditions": [{{"parameter": "index", "mode": "Equals", "threshold": "Base Layer.{}"}}]}})",
            transitions.empty() ? "" : ",", m.name, m.name);
    }
    return fmt::format(
        R"({{"parameters": [{{"name": "index", "type": "Int"}}], "layers": [{{"name": "Base Layer", "defaultState": "Idle", "states": [{}], "anyStateTransitions": [{}]}}]}})",
        states, transitions);
}

std::shared_ptr<engine::AnimatorController> MotionController() {
    const auto clips = [](std::string_view name) -> std::shared_ptr<const engine::AnimationClip> {
        for (const Motion& m : kMotions) {
            if (name == m.name) {
                return std::make_shared<engine::AnimationClip>(
                    m.name, m.length, m.loop, std::vector<engine::AnimationEvent>{});
            }
        }
        return nullptr;
    };
    std::string error;
    auto controller =
        engine::AnimatorController::Parse(MotionControllerJson(), "unit.controller", clips, &error);
    // Does not stop the test: a failed parse is reported with its error text, and null is
    // returned.
    EXPECT_NE(controller, nullptr) << error;
    return controller;
}

// The runtime is created in the initializer list, so it exists before the static settings below
// are made.
UnitTest::UnitTest() : m_runtime(std::make_unique<engine::Runtime>()) {
    engine::Application::SetTargetFrameRate(30);
    engine::Time::SetFixedDeltaTime(kFrame);
    m_controller = MotionController();
}

UnitTest::~UnitTest() {
    // Members would otherwise go in reverse order, the controller before the runtime. This ends
    // the runtime while the controller and the log capture still exist.
    m_runtime.reset();
}

void UnitTest::AddMesh() {
    engine::NavMesh::AddNavMeshData(testsupport::NavTestScene::Mesh());
}

// The Unit is added last, so the capsule and animator are already on the object when it arrives. A
// centre of 1 with height 2 puts the capsule's foot at `at`.
Unit* UnitTest::MakeUnit(const std::string& name, const glm::vec3& at, bool bare) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(at);
    if (!bare) {
        auto* capsule = go->AddComponent<engine::CapsuleCollider>();
        capsule->SetRadius(0.3f);
        capsule->SetHeight(2.0f);
        capsule->SetCenter({0.0f, 1.0f, 0.0f});
        go->AddComponent<engine::Animator>()->SetController(m_controller);
    }
    return go->AddComponent<Unit>();
}

void UnitTest::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        m_runtime->Tick();
    }
}

}  // namespace worldtest
