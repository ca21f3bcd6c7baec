// Floating texts in flight: the manager's frame (move, fade and scale every text) and the
// UI update that rebuilds their meshes. The per-text cost of a frame should not grow with
// the number in flight: 500 texts for one frame against 50 for ten.
#include <string>

#include <benchmark/benchmark.h>

#include "engine/loop/Runtime.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"

#include "BenchCanvas.h"
#include "ui/UIFloatManager.h"

namespace {

class FloatScene {
public:
    explicit FloatScene(int count) {
        engine::Resources::SetFolder(VELDOR_RESOURCES_DIR);
        UIFloatManager::SetMaxPoolSize(count);
        if (auto source = engine::Resources::LoadTemplate("UIFloatManager")) {
            engine::Instantiate(*source);
        }
        manager = UIFloatManager::existing();
        for (int i = 0; i < count; ++i) {
            // Fading in for the whole run, rising and swinging: every frame changes each text.
            manager->NewFloatText(std::to_string(1000 + i), 30, manager->canvasNum()->transform(),
                                  {static_cast<float>(i % 40) * 30.0f - 600.0f,
                                   static_cast<float>(i / 40) * 20.0f - 300.0f},
                                  {0.0f, -30.0f}, 1.0e6f, 0.0f, 1.0f, 0,
                                  engine::Text::FontStyle::Italic, UIFloatManager::kEaseLinear,
                                  UIFloatManager::kEaseLinear, UIFloatManager::kEaseOutElastic,
                                  false, false, nullptr, 1.0f);
        }
        runtime.Tick();
    }

    engine::Runtime runtime;
    bench::BenchCanvas canvas;
    UIFloatManager* manager = nullptr;
};

void Fly(benchmark::State& state, int count, int framesPerIteration) {
    FloatScene scene(count);
    if (scene.manager == nullptr || scene.manager->floatTexts().size != count) {
        state.SkipWithError("the floating texts were not made");
        return;
    }
    for (auto _ : state) {
        for (int f = 0; f < framesPerIteration; ++f) {
            scene.runtime.Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count) * framesPerIteration);
}

void FloatsBase50(benchmark::State& state) {
    Fly(state, 50, 10);
}
void Floats500(benchmark::State& state) {
    Fly(state, 500, 1);
}

}  // namespace

BENCHMARK(FloatsBase50)->Name("floats.per_text.base_50_texts");
BENCHMARK(Floats500)->Name("floats.per_text.500_texts");
