/*
 * Collects layout roots and graphics that need rebuilding and works them off in one update. The
 * queueing functions store instance ids in the client's RebuildQueues. PerformUpdate refreshes
 * canvases and layout groups, then rebuilds layouts and lastly graphics, so graphics marked by
 * layout work are built in the same update. Two flags in that shared state mark a running rebuild
 * and stop nested updates.
 */
#include "engine/ui/CanvasUpdateRegistry.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

struct Queue {
    std::vector<ObjectId> order;
    std::unordered_set<ObjectId> members;

    // The set turns a repeated id away: marking 7, 3, 7 leaves the order 7, 3, so each is rebuilt
    // once per batch.
    void Add(ObjectId id) {
        if (members.insert(id).second) {
            order.push_back(id);
        }
    }
    // Empties both containers together, since an id left in members could not be queued again. Ids
    // marked while the returned batch is processed start a new one.
    std::vector<ObjectId> Take() {
        members.clear();
        return std::exchange(order, {});
    }
};

struct RebuildQueues {
    Queue layout;
    Queue graphics;
    bool rebuildingLayout = false;
    bool rebuildingGraphics = false;
};

RebuildQueues& Queues() {
    return StateStore::Current().Get<RebuildQueues>();
}

int Depth(const Transform* t) {
    int depth = 0;
    for (; t->parent() != nullptr; t = t->parent()) {
        ++depth;
    }
    return depth;
}

// Logs a std::exception under the label what and returns normally, so a rebuild that fails this
// way neither stops the others nor leaves a rebuilding flag set.
template <typename F>
void Guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Write(LogType::Exception, fmt::format("{}: {}", what, e.what()));
    }
}

// Passes in one update: a group that resizes a child marks it again; the next pass finds
// nothing changed. A layout that keeps changing waits for the next frame past this.
constexpr int kLayoutPasses = 4;

void RebuildLayouts() {
    Queues().rebuildingLayout = true;
    for (int pass = 0; pass < kLayoutPasses && !Queues().layout.order.empty(); ++pass) {
        std::vector<RectTransform*> roots;
        // Ids whose object is gone, being destroyed or inactive are dropped here, not requeued;
        // they need a new mark.
        for (ObjectId id : Queues().layout.Take()) {
            auto* rt = dynamic_cast<RectTransform*>(ObjectDB::Find(id));
            if (rt != nullptr && !rt->isDestroying() && rt->gameObject()->activeInHierarchy()) {
                roots.push_back(rt);
            }
        }
        // Depths 2, 0, 1 are rebuilt as 0, 1, 2, so parents come before their children; equal
        // depths keep the order of marking.
        std::stable_sort(roots.begin(), roots.end(), [](RectTransform* a, RectTransform* b) {
            return Depth(a->transform()) < Depth(b->transform());
        });
        for (RectTransform* root : roots) {
            Guarded("LayoutRebuilder.Rebuild", [&] { LayoutRebuilder::Rebuild(root); });
        }
    }
    Queues().rebuildingLayout = false;
}

void RebuildGraphics() {
    const std::vector<ObjectId> ids = Queues().graphics.Take();
    Queues().rebuildingGraphics = true;
    for (ObjectId id : ids) {
        auto* g = dynamic_cast<Graphic*>(ObjectDB::Find(id));
        if (g != nullptr && g->isActiveAndEnabled() && !g->isDestroying()) {
            Guarded("Graphic.Rebuild", [&] { g->Rebuild(); });
        }
    }
    Queues().rebuildingGraphics = false;
}

}  // namespace

void CanvasUpdateRegistry::QueueLayoutRebuild(RectTransform* layoutRoot) {
    if (layoutRoot != nullptr) {
        Queues().layout.Add(layoutRoot->instanceId());
    }
}

void CanvasUpdateRegistry::QueueGraphicRebuild(Graphic* graphic) {
    if (graphic != nullptr) {
        Queues().graphics.Add(graphic->instanceId());
    }
}

bool CanvasUpdateRegistry::IsRebuildingLayout() {
    return Queues().rebuildingLayout;
}

bool CanvasUpdateRegistry::IsRebuildingGraphics() {
    return Queues().rebuildingGraphics;
}

void CanvasUpdateRegistry::PerformUpdate() {
    if (Queues().rebuildingLayout || Queues().rebuildingGraphics) {
        return;  // called from inside a rebuild
    }
    Guarded("Canvas.UpdateRoots", [] { Canvas::UpdateRootCanvases(); });
    Guarded("LayoutGroup.CheckChildren", [] { LayoutGroup::CheckChildrenOfAll(); });
    RebuildLayouts();
    RebuildGraphics();
}

// A mark already queued for this root stays, so the next PerformUpdate handles it again. The flag
// makes a nested call, or a PerformUpdate from inside the rebuild, return at once.
void CanvasUpdateRegistry::RebuildLayoutNow(RectTransform* layoutRoot) {
    if (Queues().rebuildingLayout) {
        return;
    }
    Queues().rebuildingLayout = true;
    Guarded("LayoutRebuilder.Rebuild", [&] { LayoutRebuilder::Rebuild(layoutRoot); });
    Queues().rebuildingLayout = false;
}

}  // namespace engine
