// Painting a 200-point stroke on the painting surface (the frames that stamp it, 40 points
// each) against writing the same brush stamps straight into a plain pixel buffer. A stamp
// costs its dot's area: the surface's own work per stamp (the queue, the material, the blit)
// should stay well under the stamp itself, a ratio of at most 2.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/render/BrushStamp.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include "ui/UIManager.h"
#include "ui/widgets/UIPainter.h"
#include "util/MonoSingleton.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
constexpr float kAccuracy = 0.5f;
constexpr float kBrushSize = 180.0f;
constexpr float kHardness = 0.25f;
constexpr float kFlow = 0.5f;
constexpr float kStep = 5.0f;
// 200 points 5 units apart, drawn 40 a frame at 30 frames a second.
constexpr float kStroke = 1000.0f;
constexpr int kFramesPerStroke = 5;

/// A surface over the whole 1280 × 720 canvas with the default brush.
struct PadScene {
    PadScene() {
        MonoSingletonHost::SetReady(true);
        engine::Screen::SetResolution(kScreenW, kScreenH);
        engine::Application::SetTargetFrameRate(30);
        UIManager::CreateRoot();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        auto* root = canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>();
        runtime.Tick();  // the canvas takes the screen's size
        engine::RectTransform* pad = engine::RectTransform::Create("Pad", root);
        pad->gameObject()->SetActive(false);
        pad->SetAnchors({0, 0}, {1, 1});
        pad->SetSizeDelta({0, 0});
        pointer = engine::RectTransform::Create("Pointer", pad);
        painter = pad->gameObject()->AddComponent<UIPainter>();
        painter->brushPointer = pointer;
        painter->accuracy = kAccuracy;
        painter->brushSize = kBrushSize;
        painter->brushHardness = kHardness;
        painter->brushFlow = kFlow;
        painter->brushSmoothStep = kStep;
        painter->brushShader = engine::Shader::Find("Hidden/PainterBrush");
        pointer->SetAnchoredPosition({-kStroke / 2, 0});  // where the surface starts from
        pad->gameObject()->SetActive(true);
        runtime.Tick();
    }
    ~PadScene() { MonoSingletonHost::SetReady(false); }

    /// One stroke across the pad, back and forth, and the frames that stamp it all.
    void Stroke() {
        x = -x;
        pointer->SetAnchoredPosition({x, 0});
        for (int i = 0; i < kFramesPerStroke; ++i) {
            runtime.Tick();
        }
    }

    engine::Runtime runtime;
    engine::RectTransform* pointer = nullptr;
    UIPainter* painter = nullptr;
    float x = -kStroke / 2;
};

void PaintStroke(benchmark::State& state) {
    PadScene scene;
    for (auto _ : state) {
        scene.Stroke();
    }
    if (!scene.painter->queuedPoints().empty()) {
        state.SkipWithError("the stroke was not all stamped in its frames");
    }
    benchmark::DoNotOptimize(scene.painter->paintTexture()->texels().data());
}

void StampBuffer(benchmark::State& state) {
    const int w = static_cast<int>(kAccuracy * kScreenW),
              h = static_cast<int>(kAccuracy * kScreenH);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const engine::RenderTarget target{w, h, pixels.data(), nullptr};
    engine::BrushDot dot;
    dot.aspect = static_cast<float>(kScreenW) / static_cast<float>(kScreenH);
    dot.invSize = static_cast<float>(kScreenW) / kBrushSize;
    dot.invHardness = 1.0f / kHardness;
    dot.flow = kFlow;
    float from = -kStroke / 2;
    for (auto _ : state) {
        const float to = -from;
        const float dir = to > from ? 1.0f : -1.0f;
        for (float d = kStroke; d > 0.0f; d -= kStep) {
            dot.point = {(kScreenW / 2.0f + from + dir * d) / kScreenW, 0.5f};
            engine::StampBrushDot(target, dot);
        }
        from = to;
    }
    benchmark::DoNotOptimize(pixels.data());
}

}  // namespace

BENCHMARK(StampBuffer)->Name("PaintStroke200.base_plain_buffer")->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintStroke)->Name("PaintStroke200.painter")->Unit(benchmark::kMicrosecond);
