// The per-frame step of many live particle systems: the time per system at 100 and at
// 1,000 systems (items_per_second counts systems stepped); the two should be flat.

#include <vector>

#include <benchmark/benchmark.h>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"

namespace {

void Step(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const int count = static_cast<int>(state.range(0));
    engine::Runtime runtime;
    for (int i = 0; i < count; ++i) {
        auto* ps = engine::GameObject::Create("fx")->AddComponent<engine::ParticleSystem>();
        ps->rateOverTime = 30.0f;
        ps->startLifetime = {0.5f, 1.0f};
        ps->randomSeed = static_cast<uint32_t>(i + 1);
    }
    // Reach the steady state: about 22 particles each.
    for (int frame = 0; frame < 60; ++frame) {
        runtime.Tick();
    }
    for (auto _ : state) {
        runtime.Tick();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(Step)->Name("Particles.step")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
