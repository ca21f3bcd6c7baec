// Path queries through NavMeshTool and a unit against the same Detour calls made directly on
// the same mesh, between the same pairs of points.

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/collision/Colliders.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/GameObject.h"

#include "NavBenchScene.h"
#include "world/NavMeshTool.h"
#include "world/Unit.h"

namespace {

// Pair p takes points 2p and 2p + 1, hence twice as many points as pairs.
constexpr size_t kPairs = 64;

// The mesh is baked and the points are drawn before the body registers the mesh. The runtime is
// declared first, so it already exists then and outlives both.
struct PathScene {
    PathScene() : mesh(navbench::BakeScene()), points(navbench::ScenePoints(kPairs * 2, 42)) {
        engine::NavMesh::AddNavMeshData(mesh);
    }
    engine::Runtime runtime;
    std::shared_ptr<engine::NavMeshData> mesh;
    std::vector<glm::vec3> points;
};

// What a caller of Detour itself writes: snap both ends, find the polygons, string-pull.
void NavPathBaseDetour(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    PathScene scene;
    // One query object serves all iterations, so its allocation and its pool of 4096 search nodes
    // stay out of the timing.
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(scene.mesh->detour(), 4096);
    dtQueryFilter filter;
    // Any polygon with at least one flag set passes.
    filter.setIncludeFlags(0xffff);
    // Half sizes: the search box round each point measures 2 × 4 × 2.
    const float extents[3] = {1.0f, 2.0f, 1.0f};
    // Both buffers hold 512 entries, the limit passed to the two path calls. A corner takes three
    // floats.
    dtPolyRef polys[512];
    float straight[512 * 3];
    size_t i = 0;
    for (auto _ : state) {
        // Runs through the pairs in turn: i = 65 gives pair 1, points 2 and 3. The other two
        // benchmarks follow the same order.
        const glm::vec3& a = scene.points[(i % kPairs) * 2];
        const glm::vec3& b = scene.points[(i % kPairs) * 2 + 1];
        ++i;
        // 0 is Detour's null reference, and it remains if no polygon lies within the box.
        dtPolyRef start = 0;
        dtPolyRef end = 0;
        float sp[3];
        float ep[3];
        query->findNearestPoly(&a.x, extents, &filter, &start, sp);
        query->findNearestPoly(&b.x, extents, &filter, &end, ep);
        int count = 0;
        query->findPath(start, end, sp, ep, &filter, polys, &count, 512);
        int corners = 0;
        query->findStraightPath(sp, ep, polys, count, straight, nullptr, nullptr, &corners, 512);
        benchmark::DoNotOptimize(corners);
    }
    dtFreeNavMeshQuery(query);
}

void NavPathNavMeshTool(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    PathScene scene;
    size_t i = 0;
    for (auto _ : state) {
        const glm::vec3& a = scene.points[(i % kPairs) * 2];
        const glm::vec3& b = scene.points[(i % kPairs) * 2 + 1];
        ++i;
        // Only the two end points are passed; the mesh is the one PathScene registered.
        benchmark::DoNotOptimize(NavMeshTool::CalculatePathByPoint(a, b, -1));
    }
}

// The unit's own query: its agent's path from where it stands.
void NavPathUnit(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    PathScene scene;
    // One unit stands at each pair's start, so the timed loop need not move any. The vector only
    // borrows the pointers.
    std::vector<Unit*> units;
    for (size_t p = 0; p < kPairs; ++p) {
        engine::GameObject* go = engine::GameObject::Create("Walker");
        go->transform()->SetPosition(scene.points[p * 2]);
        go->AddComponent<engine::CapsuleCollider>();
        Unit* unit = go->AddComponent<Unit>();
        unit->SetNavEnable(true);
        units.push_back(unit);
    }
    size_t i = 0;
    for (auto _ : state) {
        // The runtime is not ticked in this loop; only the target changes with the unit.
        const size_t p = i++ % kPairs;
        benchmark::DoNotOptimize(units[p]->IsReachable(scene.points[p * 2 + 1], 1e9f));
    }
}

}  // namespace

BENCHMARK(NavPathBaseDetour)->Name("nav.path.base_detour");
BENCHMARK(NavPathNavMeshTool)->Name("nav.path.navmeshtool");
BENCHMARK(NavPathUnit)->Name("nav.path.unit");
