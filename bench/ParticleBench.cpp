// The per-frame step of many live particle systems: the time per system at 100 and at
// 1,000 systems (items_per_second counts systems stepped); the two should be flat. Each
// iteration steps 1,000 systems in all (ten frames of the smaller world), so the ratio is
// the cost per system.

#include <vector>

#include <benchmark/benchmark.h>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"

namespace {

void Step(benchmark::State& state, int count) {
    engine::Log::SetConsoleEnabled(false);
    const int frames = 1000 / count;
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
        for (int frame = 0; frame < frames; ++frame) {
            runtime.Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * frames * count);
}

}  // namespace

BENCHMARK_CAPTURE(Step, base, 100)
    ->Name("Particles.base_100_systems")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Step, many, 1000)->Name("Particles.1000_systems")->Unit(benchmark::kMicrosecond);
