/*
 * Runs component hooks and takes objects out of the world. Activation walks a tree parents first,
 * calling Awake and then OnEnable; enabled components enter m_frameList, which the per-frame
 * passes walk, and those not yet started also enter m_startQueue, which RunStarts drains. Destroy
 * only flags and queues; ProcessDestroys or an immediate destroy does the removal. Since a hook
 * may destroy anything, the tree walks that call hooks hold instance ids and look them up again
 * through ObjectDB. m_frameList does hold raw pointers, so a component must pass through Disable
 * before it is deleted.
 */
#include "engine/scene/Lifecycle.h"

#include <exception>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManagerState.h"

namespace engine {
namespace {

// No hook's failure reaches the frame loop: it is logged with the component and hook.
template <typename F>
void Guard(Component& c, const char* hook, F&& f) {
    // Both handlers swallow the exception, so the caller carries on as if the hook had returned,
    // and state set before the call stays set.
    try {
        f();
    } catch (const std::exception& e) {
        Log::Write(LogType::Exception, fmt::format("{}.{}: {}", c.GetType().name, hook, e.what()));
    } catch (...) {
        Log::Write(LogType::Exception,
                   fmt::format("{}.{}: unknown exception", c.GetType().name, hook));
    }
}

template <typename F>
void ForEachComponentId(GameObject& go, F&& f) {
    // Copies the ids first, because a hook may add or remove components and so invalidate an
    // iterator over the live list. Components added by f are not visited, and ones destroyed
    // before their turn are skipped.
    std::vector<ObjectId> ids;
    ids.reserve(go.components().size());
    for (const auto& c : go.components()) {
        ids.push_back(c->instanceId());
    }
    for (ObjectId id : ids) {
        if (auto* c = static_cast<Component*>(ObjectDB::Find(id))) {
            f(*c);
        }
    }
}

std::vector<ObjectId> ChildIds(GameObject& go) {
    std::vector<ObjectId> ids;
    for (Transform* child : go.transform()->children()) {
        ids.push_back(child->gameObject()->instanceId());
    }
    return ids;
}

}  // namespace

void Destroy(Object* object) {
    if (object != nullptr && Runtime::Current() != nullptr) {
        Lifecycle::Get().RequestDestroy(*object);
    }
}

// Hooks run and the object is freed before this returns, so the caller's pointer must not be used
// afterwards.
void DestroyImmediate(Object* object) {
    if (object == nullptr || Runtime::Current() == nullptr) {
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        Lifecycle::Get().DestroyNow(*go);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        Lifecycle::Get().DestroyNow(*c);
    }
}

void DontDestroyOnLoad(GameObject* object) {
    Runtime* rt = Runtime::Current();
    if (object == nullptr || rt == nullptr) {
        return;
    }
    // Scenes list only roots, so a call on a child moves its whole tree.
    GameObject* root = object->transform()->root()->gameObject();
    SceneManagerState& scenes = rt->scenes();
    if (root->m_scene == scenes.dontDestroyHandle) {
        return;
    }
    // Must come before m_scene changes, since it needs the old handle.
    scenes.RemoveRoot(root->m_scene, root);
    root->m_scene = scenes.dontDestroyHandle;
    scenes.AddRoot(root->m_scene, root);
}

Lifecycle& Lifecycle::Get() {
    return Runtime::Current()->lifecycle();
}

Lifecycle::Lifecycle() = default;
Lifecycle::~Lifecycle() = default;

// Does nothing when already enabled, so OnEnable and OnDisable come in pairs. List, slot and queue
// are updated before OnEnable runs, so a hook that disables its own component finds a slot to
// clear.
void Lifecycle::Enable(Component& c) {
    if (c.m_enabledInLifecycle) {
        return;
    }
    c.m_enabledInLifecycle = true;
    c.m_frameSlot = static_cast<int32_t>(m_frameList.size());
    m_frameList.push_back(&c);
    // m_inStartQueue stops a component that is enabled, disabled and enabled again before
    // RunStarts from being queued twice.
    if (!c.m_started && !c.m_inStartQueue) {
        c.m_inStartQueue = true;
        m_startQueue.push_back(c.instanceId());
    }
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
}

void Lifecycle::Disable(Component& c) {
    if (!c.m_enabledInLifecycle) {
        return;
    }
    c.m_enabledInLifecycle = false;
    if (c.m_frameSlot >= 0) {
        // The slot is emptied, not erased: a pass may be walking the list by index, and erasing
        // would shift later components and make their m_frameSlot wrong. Compact closes the holes
        // later.
        m_frameList[static_cast<size_t>(c.m_frameSlot)] = nullptr;
        c.m_frameSlot = -1;
        ++m_frameListHoles;
    }
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
}

// On an inactive object nothing happens; Awake and OnEnable are left to OnBecameActive.
void Lifecycle::OnAdded(Component& c) {
    GameObject* go = c.gameObject();
    if (go == nullptr || !go->activeInHierarchy()) {
        return;
    }
    if (!c.m_awoken) {
        // Set before the call, so an activation started from inside Awake can't run it again.
        c.m_awoken = true;
        Guard(c, "Awake", [&] { c.Awake(); });
    }
    if (c.m_enabled && c.takesFrameCalls() && !c.m_destroyRequested && go->activeInHierarchy() &&
        ObjectDB::Find(c.instanceId()) == &c) {
        Enable(c);
    }
}

// Expects m_enabled to hold the new value already. A component not yet awoken is not enabled here,
// so OnEnable can't run ahead of Awake; OnBecameActive does both in order.
void Lifecycle::OnEnabledChanged(Component& c) {
    GameObject* go = c.gameObject();
    if (c.m_enabled) {
        if (go->activeInHierarchy() && c.m_awoken && !c.m_destroyRequested) {
            Enable(c);
        }
    } else {
        Disable(c);
    }
}

void Lifecycle::OnBecameActive(GameObject& root) {
    // Hooks may destroy anything, this object included: every step looks it up again.
    std::vector<ObjectId> stack{root.instanceId()};
    while (!stack.empty()) {
        const ObjectId goId = stack.back();
        stack.pop_back();
        auto alive = [goId]() -> GameObject* {
            auto* g = dynamic_cast<GameObject*>(ObjectDB::Find(goId));
            return g != nullptr && g->activeInHierarchy() && !g->m_destroyRequested ? g : nullptr;
        };
        GameObject* go = alive();
        if (go == nullptr) {
            continue;
        }
        // A component gets both Awake and OnEnable before the next one gets Awake, and an object's
        // components come before its children. Those already awoken or enabled are not called
        // again.
        ForEachComponentId(*go, [&](Component& c) {
            if (c.m_destroyRequested || alive() == nullptr) {
                return;
            }
            const ObjectId id = c.instanceId();
            if (!c.m_awoken) {
                c.m_awoken = true;
                Guard(c, "Awake", [&] { c.Awake(); });
            }
            if (ObjectDB::Find(id) == &c && c.m_enabled && c.takesFrameCalls() &&
                !c.m_destroyRequested && alive() != nullptr) {
                Enable(c);
            }
        });
        go = alive();
        if (go == nullptr) {
            continue;
        }
        // Children in order: push in reverse so the first child is visited first.
        const std::vector<ObjectId> children = ChildIds(*go);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

void Lifecycle::OnBecomingInactive(GameObject& root) {
    RoutineScheduler& routines = RoutineScheduler::Get();
    std::vector<ObjectId> stack{root.instanceId()};
    // The root is exempt from the m_activeSelf test below, because DestroyNow clears its flag
    // before coming here.
    bool isRoot = true;
    while (!stack.empty()) {
        const ObjectId goId = stack.back();
        stack.pop_back();
        auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(goId));
        if (go == nullptr || (!isRoot && !go->m_activeSelf)) {
            continue;  // gone, or an inactive child already disabled when it went inactive
        }
        isRoot = false;
        ForEachComponentId(*go, [&](Component& c) {
            // Routines stop with their object's deactivation, not with a disabled component.
            if (c.m_ownsRoutines) {
                routines.StopAllOwnedBy(c.instanceId());
            }
            Disable(c);
        });
        go = dynamic_cast<GameObject*>(ObjectDB::Find(goId));  // a hook may have destroyed it
        if (go == nullptr) {
            continue;
        }
        const std::vector<ObjectId> children = ChildIds(*go);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

// Flags the whole subtree but queues only the object passed in, since DestroyNow takes the subtree
// with it. Destroying a parent and then its child thus queues one id; child first and then parent
// queues two, and the child is gone by the parent's turn.
void Lifecycle::RequestDestroy(Object& object) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        if (go->m_destroyRequested) {
            return;
        }
        go->m_destroyRequested = true;
        // Its components stop taking frame calls and lookups at once.
        std::vector<GameObject*> stack{go};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->m_destroyRequested = true;
            for (const auto& c : g->components()) {
                c->m_destroyRequested = true;
            }
            for (Transform* child : g->transform()->children()) {
                stack.push_back(child->gameObject());
            }
        }
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        ENGINE_FAIL_IF(c->GetType().IsA(Transform::StaticType()), ,
                       "Destroy: a transform goes only with its object");
        if (c->m_destroyRequested) {
            return;
        }
        c->m_destroyRequested = true;
    } else {
        return;
    }
    m_pendingDestroy.push_back(object.instanceId());
}

void Lifecycle::DestroyNow(Component& c) {
    ENGINE_FAIL_IF(c.GetType().IsA(Transform::StaticType()), ,
                   "Destroy: a transform goes only with its object");
    const ObjectId id = c.instanceId();
    if (c.m_ownsRoutines) {
        RoutineScheduler::Get().StopAllOwnedBy(id);
    }
    Disable(c);
    if (c.m_awoken && ObjectDB::Find(id) == &c) {
        // Cleared before the call, so a nested destroy of the same component from within OnDestroy
        // doesn't call it twice.
        c.m_awoken = false;
        Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
    }
    if (ObjectDB::Find(id) != &c) {
        return;
    }
    GameObject* go = c.gameObject();
    auto& list = go->m_components;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) {
            // Taken out of the list first, so the list no longer holds the component when its
            // destructor runs. The break matters, because erase has invalidated the iterator.
            std::unique_ptr<Component> owned = std::move(*it);
            list.erase(it);
            owned.reset();
            break;
        }
    }
}

void Lifecycle::DestroyNow(GameObject& root) {
    const ObjectId rootId = root.instanceId();
    if (rootId == 0) {
        return;
    }
    if (root.activeInHierarchy()) {
        root.m_activeSelf = false;  // reads as inactive inside OnDisable, as on deactivation
        OnBecomingInactive(root);
    }
    // OnDestroy for every awoken component, parents before children.
    std::vector<ObjectId> order;
    // Gathers ids and flags the whole subtree before the first OnDestroy, so no such hook sees
    // part of it as still staying.
    std::vector<ObjectId> stack{rootId};
    while (!stack.empty()) {
        const ObjectId id = stack.back();
        stack.pop_back();
        auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(id));
        if (go == nullptr) {
            continue;
        }
        go->m_destroyRequested = true;
        order.push_back(id);
        const std::vector<ObjectId> children = ChildIds(*go);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    for (ObjectId id : order) {
        auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(id));
        if (go == nullptr) {
            continue;
        }
        ForEachComponentId(*go, [&](Component& c) {
            c.m_destroyRequested = true;
            if (c.m_ownsRoutines) {
                RoutineScheduler::Get().StopAllOwnedBy(c.instanceId());
            }
            Disable(c);  // a component enabled again by a hook above
            if (c.m_awoken) {
                c.m_awoken = false;
                Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
            }
        });
    }
    auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(rootId));
    if (go == nullptr) {
        return;  // a hook destroyed it already
    }
    Transform* t = go->transform();
    // Detached before the delete, so neither the parent nor the scene is left with a pointer to
    // freed memory.
    if (t->parent() != nullptr) {
        std::erase(t->parent()->m_children, t);
        t->m_parent = nullptr;
    } else if (Runtime* rt = Runtime::Current()) {
        rt->scenes().RemoveRoot(go->m_scene, go);
    }
    // Delete leaves first; every id reads as none before any destructor runs.
    std::vector<GameObject*> all;
    std::vector<GameObject*> walk{go};
    while (!walk.empty()) {
        GameObject* g = walk.back();
        walk.pop_back();
        all.push_back(g);
        for (Transform* child : g->transform()->children()) {
            walk.push_back(child->gameObject());
        }
    }
    for (GameObject* g : all) {
        g->Unregister();
        for (const auto& c : g->m_components) {
            c->Unregister();
        }
    }
    // A parent stands before its descendants in the list, so going backwards deletes children
    // first: for A with children B and C, and D under B, the list is A, C, B, D and the deletes go
    // D, B, C, A. The child list is cleared because those transforms are already freed.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        (*it)->transform()->m_children.clear();
        delete *it;
    }
}

void Lifecycle::ProcessDestroys() {
    // Swapping the queue out lets hooks request more destroys while the batch is walked; the outer
    // loop handles those in the same call. Ids already gone match neither cast.
    while (!m_pendingDestroy.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(m_pendingDestroy);
        for (ObjectId id : batch) {
            Object* object = ObjectDB::Find(id);
            if (auto* go = dynamic_cast<GameObject*>(object)) {
                DestroyNow(*go);
            } else if (auto* c = dynamic_cast<Component*>(object)) {
                DestroyNow(*c);
            }
        }
    }
}

void Lifecycle::RunStarts() {
    // Start may enable more components; they start in the same pass.
    for (size_t i = 0; i < m_startQueue.size(); ++i) {
        auto* c = static_cast<Component*>(ObjectDB::Find(m_startQueue[i]));
        if (c == nullptr) {
            continue;
        }
        // Cleared even when the component is then skipped for being disabled, so the next Enable
        // can queue it again.
        c->m_inStartQueue = false;
        if (c->m_started || !c->m_enabledInLifecycle || c->m_destroyRequested) {
            continue;
        }
        c->m_started = true;
        Guard(*c, "Start", [&] { c->Start(); });
    }
    m_startQueue.clear();
}

template <typename Hook>
void Lifecycle::ForEachStarted(Hook hook) {
    // Components enabled during the pass wait for their Start in the next frame.
    const size_t count = m_frameList.size();
    // While this is above zero Compact leaves the list alone, so a pass started from inside a hook
    // can't shift the slots this one is walking.
    ++m_iterating;
    for (size_t i = 0; i < count; ++i) {
        Component* c = m_frameList[i];
        if (c != nullptr && c->m_started && !c->m_destroyRequested) {
            hook(*c);
        }
    }
    --m_iterating;
    Compact();
}

void Lifecycle::RunFixedUpdate() {
    ForEachStarted([](Component& c) { Guard(c, "FixedUpdate", [&] { c.FixedUpdate(); }); });
}

void Lifecycle::RunUpdate() {
    ForEachStarted([](Component& c) { Guard(c, "Update", [&] { c.Update(); }); });
}

void Lifecycle::RunLateUpdate() {
    ForEachStarted([](Component& c) { Guard(c, "LateUpdate", [&] { c.LateUpdate(); }); });
}

void Lifecycle::BroadcastApplicationPause(bool paused) {
    ForEachStarted([paused](Component& c) {
        Guard(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
}

void Lifecycle::BroadcastApplicationQuit() {
    ForEachStarted(
        [](Component& c) { Guard(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
}

void Lifecycle::Compact() {
    // Holes left by disabled components are squeezed out once they are a quarter.
    if (m_iterating > 0 || m_frameListHoles == 0 || m_frameListHoles * 4 < m_frameList.size()) {
        return;
    }
    // With 12 slots, 2 holes stay in place (8 is below 12) and 3 are closed (12 is not), leaving
    // 9. Order is kept, and the components get their new slot numbers.
    size_t out = 0;
    for (Component* c : m_frameList) {
        if (c != nullptr) {
            c->m_frameSlot = static_cast<int32_t>(out);
            m_frameList[out++] = c;
        }
    }
    m_frameList.resize(out);
    m_frameListHoles = 0;
}

void Lifecycle::DestroyAll() {
    Runtime* rt = Runtime::Current();
    if (rt == nullptr) {
        return;
    }
    // Hooks may create objects while everything goes; repeat until the world is empty.
    for (int round = 0; round < 16; ++round) {
        // Ids, since a hook run for one root may destroy another. The round limit keeps hooks that
        // create new objects each time from looping this forever.
        std::vector<ObjectId> roots;
        for (auto& scene : rt->scenes().scenes) {
            for (GameObject* go : scene->roots) {
                roots.push_back(go->instanceId());
            }
        }
        if (roots.empty()) {
            break;
        }
        for (ObjectId id : roots) {
            if (auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(id))) {
                DestroyNow(*go);
            }
        }
    }
    m_pendingDestroy.clear();
    m_frameList.clear();
    m_startQueue.clear();
}

}  // namespace engine
