// Walking units' frame (motion, movement and agent) against Detour's own crowd moving the
// same number of agents the same way on the same mesh, and the units' cost per unit from
// 100 to 1,000 units.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/anim/Animator.h"
#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/GameObject.h"

#include "NavBenchScene.h"
#include "world/Unit.h"

namespace {

// Same step as the frame rate of 30 that the unit world asks for, so both worlds advance alike per
// frame.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kRadius = 0.12f;  // a 0.6 wide body at the default avoidance scale
// Given to the crowd's agents only; the units are not told a speed here.
constexpr float kSpeed = 3.3f;

std::shared_ptr<engine::AnimatorController> Controller() {
    const char* text = R"({"parameters": [{"name": "index", "type": "Int"}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "idle"}, {"name": "Run", "clip": "run"}],
        "anyStateTransitions": [
          {"to": "Idle", "duration": 0.1, "conditions": [{"parameter": "index", "threshold": "Base Layer.Idle"}]},
          {"to": "Run", "duration": 0.1, "conditions": [{"parameter": "index", "threshold": "Base Layer.Run"}]}]}]})";
    // Makes a clip without events for whatever name the parser asks for, so the benchmark needs no
    // clip files.
    const auto clips = [](std::string_view name) -> std::shared_ptr<const engine::AnimationClip> {
        return std::make_shared<engine::AnimationClip>(std::string(name), 0.8f, true,
                                                       std::vector<engine::AnimationEvent>{});
    };
    return engine::AnimatorController::Parse(text, "bench.controller", clips);
}

// Each walker has its own endless list of places to go, the same for units and crowd.
struct Walkers {
    explicit Walkers(size_t count)
        : starts(navbench::ScenePoints(count, 7)), targets(navbench::ScenePoints(count * 16, 9)) {}
    // Each walker owns a block of 16 targets and goes round it for ever. Walker 2 on leg 17 gets
    // index 2 × 16 + 1 = 33, the same place as on leg 1.
    const glm::vec3& Next(size_t walker, size_t& leg) const {
        return targets[(walker * 16 + (leg++ % 16))];
    }
    std::vector<glm::vec3> starts;
    std::vector<glm::vec3> targets;
};

class UnitWorld {
public:
    explicit UnitWorld(size_t count) : m_walkers(count), m_legs(count, 0) {
        engine::Log::SetConsoleEnabled(false);
        engine::Application::SetTargetFrameRate(30);
        m_mesh = navbench::BakeScene();
        engine::NavMesh::AddNavMeshData(m_mesh);
        auto controller = Controller();
        for (size_t i = 0; i < count; ++i) {
            engine::GameObject* go = engine::GameObject::Create("Walker");
            // The position is set before navigation is switched on, so the walker is already at
            // its start by then.
            go->transform()->SetPosition(m_walkers.starts[i]);
            go->AddComponent<engine::Animator>()->SetController(controller);
            Unit* unit = go->AddComponent<Unit>();
            unit->SetNavEnable(true);
            unit->SetNavRadius(kRadius);
            m_units.push_back(unit);
        }
        m_runtime.Tick();
    }

    // Gives every unit that stands still its next target, then runs one frame. The orders come
    // first so that this frame already sees them.
    void Frame() {
        for (size_t i = 0; i < m_units.size(); ++i) {
            if (!m_units[i]->isNavMoving()) {
                m_units[i]->MoveTo(m_walkers.Next(i, m_legs[i]));
            }
        }
        m_runtime.Tick();
    }

private:
    // Declared first, so it is built before the mesh and the units and destroyed after the other
    // members.
    engine::Runtime m_runtime;
    std::shared_ptr<engine::NavMeshData> m_mesh;
    Walkers m_walkers;
    std::vector<size_t> m_legs;
    std::vector<Unit*> m_units;
};

class CrowdWorld {
public:
    explicit CrowdWorld(size_t count)
        : m_walkers(count), m_legs(count, 0), m_targets(count), m_crowd(dtAllocCrowd()) {
        engine::Log::SetConsoleEnabled(false);
        m_mesh = navbench::BakeScene();
        // Detour takes a non-const mesh but does not own it. The crowd is freed in the destructor
        // body, before m_mesh is released.
        m_crowd->init(static_cast<int>(count), kRadius, const_cast<dtNavMesh*>(m_mesh->detour()));
        // Must be set before the loop, because Target searches with this filter. Copying it into
        // the crowd's filter 0, the one the agents select, makes path finding follow the same
        // flags.
        m_filter.setIncludeFlags(17);
        for (size_t i = 0; i < count; ++i) {
            dtCrowdAgentParams p{};
            p.radius = kRadius;
            p.height = 2.0f;
            p.maxAcceleration = 100.0f;
            p.maxSpeed = kSpeed;
            // Both ranges scale with the radius: 1.44 for neighbours and 3.6 for path shortcuts.
            p.collisionQueryRange = kRadius * 12.0f;
            p.pathOptimizationRange = kRadius * 30.0f;
            // The flags for obstacle avoidance and separation are left out, so the avoidance type
            // and the separation weight below have no effect.
            p.updateFlags =
                DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
            p.obstacleAvoidanceType = 0;
            p.queryFilterType = 0;
            p.separationWeight = 0.0f;
            // The id has to be stored before Target runs, which reads m_ids[i]. The crowd was
            // sized for count agents, so there is a slot for each.
            m_ids.push_back(m_crowd->addAgent(&m_walkers.starts[i].x, &p));
            Target(i);
        }
        *m_crowd->getEditableFilter(0) = m_filter;
        m_crowd->update(kFrame, nullptr);
    }
    ~CrowdWorld() { dtFreeCrowd(m_crowd); }
    // The destructor frees the raw crowd pointer, so a copy would free it twice.
    CrowdWorld(const CrowdWorld&) = delete;
    CrowdWorld& operator=(const CrowdWorld&) = delete;

    void Frame() {
        for (size_t i = 0; i < m_ids.size(); ++i) {
            const dtCrowdAgent* agent = m_crowd->getAgent(m_ids[i]);
            const float dx = agent->npos[0] - m_targets[i].x;
            const float dz = agent->npos[2] - m_targets[i].z;
            // Arrival is judged in the ground plane against a squared distance of 0.1. Offsets of
            // 0.06 and 0.07 give 0.0085, which counts as there.
            if (dx * dx + dz * dz < 0.01f) {
                Target(i);
            }
        }
        m_crowd->update(kFrame, nullptr);
    }

private:
    // Takes the walker's next place and snaps it to the mesh. The snapped point is what gets
    // stored, so Frame measures against the point the agent was really sent to.
    void Target(size_t i) {
        const glm::vec3& target = m_walkers.Next(i, m_legs[i]);
        // Half sizes: the search box is 2 × 4 × 2 around the place.
        const float extents[3] = {1.0f, 2.0f, 1.0f};
        dtPolyRef ref = 0;
        float nearest[3];
        m_crowd->getNavMeshQuery()->findNearestPoly(&target.x, extents, &m_filter, &ref, nearest);
        m_targets[i] = glm::vec3(nearest[0], nearest[1], nearest[2]);
        m_crowd->requestMoveTarget(m_ids[i], ref, nearest);
    }

    engine::Runtime m_runtime;  // the mesh is an asset of a client
    std::shared_ptr<engine::NavMeshData> m_mesh;
    Walkers m_walkers;
    std::vector<size_t> m_legs;
    std::vector<glm::vec3> m_targets;
    dtCrowd* m_crowd;
    dtQueryFilter m_filter;
    std::vector<int> m_ids;
};

// World needs only a constructor taking the count and a Frame method, so units and crowd run
// through the same loop.
template <class World>
void Walk(benchmark::State& state, size_t count, int framesPerIteration) {
    World world(count);
    for (int i = 0; i < 30; ++i) {
        world.Frame();  // everyone under way
    }
    for (auto _ : state) {
        for (int f = 0; f < framesPerIteration; ++f) {
            world.Frame();
        }
    }
    // One item is one unit advanced by one frame: 100 units for ten frames and 1,000 units for one
    // both make 1,000 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count) * framesPerIteration);
}

void UnitsStepBaseCrowd(benchmark::State& state) {
    Walk<CrowdWorld>(state, static_cast<size_t>(state.range(0)), 1);
}
void UnitsStepUnits(benchmark::State& state) {
    Walk<UnitWorld>(state, static_cast<size_t>(state.range(0)), 1);
}
// The same number of unit steps: 100 units for ten frames against 1,000 for one.
void UnitsScaleBase100(benchmark::State& state) {
    Walk<UnitWorld>(state, 100, 10);
}
void UnitsScale1000(benchmark::State& state) {
    Walk<UnitWorld>(state, 1000, 1);
}

}  // namespace

BENCHMARK(UnitsStepBaseCrowd)->Name("units.step.base_crowd")->Arg(100)->Arg(1000);
BENCHMARK(UnitsStepUnits)->Name("units.step.units")->Arg(100)->Arg(1000);
BENCHMARK(UnitsScaleBase100)->Name("units.per_unit.base_100_units");
BENCHMARK(UnitsScale1000)->Name("units.per_unit.1000_units");
