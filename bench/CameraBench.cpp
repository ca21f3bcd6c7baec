// The camera manager's frame with see-through scenery on, among 50 scenery objects (ten of
// them between the camera and the unit), against the same ray casts made directly.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/collision/Colliders.h"
#include "engine/collision/Physics.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"

#include "world/CameraManager.h"
#include "world/Unit.h"

namespace {

// 50 boxes: i from 0 to 9 stand in the way, the other 40 off to the sides. The test in
// CameraManagerStep repeats the ten as a literal, so both change together.
constexpr int kScenery = 50;
// Twice the ten boxes in the way, so the direct cast has room for every one of them.
constexpr int kMaxHits = 20;

class CameraScene {
public:
    // All set-up happens here, outside the timed loops. The objects are made in the body, after
    // m_runtime has been constructed.
    CameraScene() {
        engine::Log::SetConsoleEnabled(false);
        auto seeThrough = std::make_shared<engine::Material>("see-through", nullptr);
        for (int i = 0; i < kScenery; ++i) {
            // Ten in a row behind the unit, toward the camera; the rest on both sides.
            const bool inTheWay = i < 10;
            // The row runs from z = 1 (i = 0) to z = 8.2 (i = 9) at x = 0. The others keep at
            // least 4 from that line: i = 13 is odd, so x = 4 + 3 = 7 and z = 2 - 4 = -2. With
            // boxes 1.5 wide, none reaches nearer than 3.25.
            const glm::vec3 at =
                inTheWay
                    ? glm::vec3(0, 3, 1.0f + 0.8f * static_cast<float>(i))
                    : glm::vec3((i % 2 == 0 ? -1.0f : 1.0f) * (4.0f + static_cast<float>(i % 5)), 1,
                                static_cast<float>(i / 5) - 4.0f);
            engine::GameObject* go = engine::GameObject::Create("Scenery");
            go->transform()->SetPosition(at);
            go->AddComponent<engine::BoxCollider>()->SetSize({1.5f, 6, 0.2f});
            // Each object gets a material of its own, so no two share one.
            go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(
                std::make_shared<engine::Material>("stone", nullptr));
        }
        engine::GameObject* hero = engine::GameObject::Create("Hero");
        m_unit = hero->AddComponent<Unit>();
        m_unit->cameraYaw = 0.0f;
        m_unit->cameraPitch = 20.0f;
        m_unit->cameraDis = 10.0f;
        m_unit->cameraSmoothTime = 0.0f;
        engine::GameObject* camera = engine::GameObject::Create("Main Camera");
        camera->AddComponent<engine::Camera>();
        m_manager = camera->AddComponent<CameraManager>();
        m_manager->SetCloudTransMat(seeThrough);
        m_manager->cloudTransEnable = true;
        m_manager->SetAttachUnit(m_unit);
        m_runtime.Tick();
        // DirectRay passes data() with kMaxHits as the capacity, so the elements must exist
        // beforehand.
        m_hits.resize(kMaxHits);
    }

    // What the manager does after each frame's updates.
    void ManagerStep() {
        // The camera is placed first because the see-through ray starts from its position.
        m_manager->UpdateByAttachUnit(m_unit, false);
        m_manager->UpdateCloudTrans(m_unit);
    }

    // The ray the see-through step casts, cast directly.
    int DirectRay() {
        const glm::vec3 camera = m_manager->transform()->position();
        const glm::vec3 target = m_unit->position();
        const glm::vec3 dir = glm::normalize(target - camera);
        // The origin lies 100 behind the camera. For a camera 10 from the target the ray is 110 -
        // 0.5 = 109.5 long, ending half a unit short of the target. The camera must not coincide
        // with the target, or normalize has no direction to give.
        const glm::vec3 origin = camera - dir * 100.0f;
        return engine::Physics::RaycastNonAlloc(origin, dir, m_hits.data(), kMaxHits,
                                                glm::distance(origin, target) - 0.5f, 1);
    }

    size_t switched() const { return m_manager->cloudTransCount(); }

private:
    // Declared first, so it is destroyed last. The two pointers below are borrowed and never
    // deleted here.
    engine::Runtime m_runtime;
    Unit* m_unit = nullptr;
    CameraManager* m_manager = nullptr;
    std::vector<engine::RaycastHit> m_hits;
};

// ManagerStep is not called here, so the ray is cast from where the constructor's Tick left the
// camera.
void CameraBaseRays(benchmark::State& state) {
    CameraScene scene;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.DirectRay());
    }
}

void CameraManagerStep(benchmark::State& state) {
    CameraScene scene;
    for (auto _ : state) {
        scene.ManagerStep();
    }
    // Checked after the loop, so it costs no measured time. It marks the run as failed if the
    // manager did other work than the scene was built for.
    if (scene.switched() != 10) {
        state.SkipWithError("the scenery in the way was not see-through");
    }
}

}  // namespace

BENCHMARK(CameraBaseRays)->Name("camera.see_through.base_direct_rays");
BENCHMARK(CameraManagerStep)->Name("camera.see_through.manager_step");
