// Rebuilding a screen of 200 controls in one frame, with mesh effects against the same
// controls without them. Half are images that get the colour scale and the mirror, half
// texts that place an icon at their first line. The effects walk each mesh once more, so
// the ratio should stay below 2.

#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "BenchCanvas.h"
#include "ui/widgets/MeshEffects.h"

namespace {

constexpr int kControls = 200;

struct WidgetScreen {
    explicit WidgetScreen(bool effects) {
        engine::RectTransform* root = canvas.root();
        engine::RectTransform* icon = engine::RectTransform::Create("Icon", root);
        for (int i = 0; i < kControls; ++i) {
            engine::RectTransform* rt = engine::RectTransform::Create(fmt::format("C{}", i), root);
            rt->SetSizeDelta({120, 40});
            rt->SetAnchoredPosition({-600.0f + 120.0f * (i % 10), -340.0f + 36.0f * (i / 10)});
            engine::GameObject* go = rt->gameObject();
            if (i % 2 == 0) {
                auto* image = go->AddComponent<engine::Image>();
                image->SetColor({0.4f, 0.6f, 0.2f, 1.0f});
                graphics.push_back(image);
                if (effects) {
                    go->AddComponent<ColorScale>()->scale = 1.5f;
                    go->AddComponent<Mirror>();
                }
            } else {
                auto* text = go->AddComponent<engine::Text>();
                text->SetText(fmt::format("Reward {}", i));
                graphics.push_back(text);
                if (effects) {
                    go->AddComponent<AlignmentTopFirstVertex>()->target = icon;
                }
            }
        }
        runtime.Tick();
    }

    /// Every control's mesh out of date, then one frame.
    void Frame() {
        for (engine::Graphic* g : graphics) {
            g->SetVerticesDirty();
        }
        runtime.Tick();
    }
    size_t Vertices() const {
        size_t n = 0;
        for (const engine::Graphic* g : graphics) {
            n += g->vertices().size();
        }
        return n;
    }

    engine::Runtime runtime;
    bench::BenchCanvas canvas;
    std::vector<engine::Graphic*> graphics;
};

void Rebuild(benchmark::State& state, bool effects) {
    WidgetScreen screen(effects);
    for (auto _ : state) {
        screen.Frame();
    }
    state.counters["vertices"] = static_cast<double>(screen.Vertices());
}

void Plain(benchmark::State& state) {
    Rebuild(state, false);
}
void WithEffects(benchmark::State& state) {
    Rebuild(state, true);
}

}  // namespace

BENCHMARK(Plain)->Name("WidgetMeshes200.base_plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(WithEffects)->Name("WidgetMeshes200.mesh_effects")->Unit(benchmark::kMicrosecond);
