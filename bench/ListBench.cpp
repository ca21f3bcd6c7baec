// Scrolling a recycling list, one row a frame, through a list of 100,000 items against one of
// 100. The cost of a frame follows what is visible, not the list's length: the ratio of the
// long list to the short one stays at most 1.2, and both make the same 30 items.

#include <memory>

#include <benchmark/benchmark.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include "BenchCanvas.h"
#include "ui/UILoop.h"

namespace {

constexpr float kRow = 60.0f;

/// A 5 × 5 view of 100 × 50 cells (gap 10) over a vertical list of count items.
struct ListScene {
    explicit ListScene(int count) {
        engine::RectTransform* view = engine::RectTransform::Create("View", canvas.root());
        view->SetSizeDelta({540, 290});
        scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
        engine::RectTransform* content = engine::RectTransform::Create("Content", view);
        scroll->SetContent(content);
        engine::RectTransform* cell = engine::RectTransform::Create("Cell", content);
        cell->SetSizeDelta({100, 50});
        cell->gameObject()->AddComponent<engine::Image>();
        list = content->gameObject()->AddComponent<UILoop>();
        list->m_Cell = cell;
        list->m_CellGap = {10, 10};
        list->direction = UILoop::Direction::Vertical;
        list->onUpdate = [this](int index, engine::GameObject*) { filled += index; };
        list->SetItemsCount(count);
        lastRow = (count + 4) / 5 - 5;
        for (int i = 0; i < 40; ++i) {  // every item made and active
            runtime.Tick();
        }
    }

    /// One row further, turning at either end.
    void Frame() {
        row += step;
        if (row <= 0 || row >= lastRow) {
            step = -step;
        }
        scroll->content()->SetAnchoredPosition({0.0f, static_cast<float>(row) * kRow});
        runtime.Tick();
    }

    engine::Runtime runtime;
    bench::BenchCanvas canvas;
    engine::ScrollRect* scroll = nullptr;
    UILoop* list = nullptr;
    int64_t filled = 0;
    int row = 0;
    int step = 1;
    int lastRow = 0;
};

// Both lists show 5 × 5 cells and one line more: 30 items, made once.
constexpr int kItemsMade = 30;

void Scroll(benchmark::State& state, int count) {
    ListScene scene(count);
    for (auto _ : state) {
        scene.Frame();
    }
    benchmark::DoNotOptimize(scene.filled);
    state.counters["items_created"] = scene.list->createdCount();
    if (scene.list->createdCount() != kItemsMade) {
        state.SkipWithError("the list made more items than it shows");
    }
}

}  // namespace

BENCHMARK_CAPTURE(Scroll, short, 100)->Name("ListScroll.base_100_items");
BENCHMARK_CAPTURE(Scroll, long, 100000)->Name("ListScroll.100000_items");
