#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Component;
class GameObject;

/// Destroys at the end of the current frame: a scene object with its subtree, or one
/// component. The disable step runs first. Safe to call twice or on a destroyed object.
void Destroy(Object* object);
/// Destroys now. Meant for tools and shutdown; inside a frame prefer Destroy.
void DestroyImmediate(Object* object);
/// Moves a root object (or the root of a node) into the scene that survives scene loads.
void DontDestroyOnLoad(GameObject* object);

/// The engine's component bookkeeping: which components take frame calls, which wait for
/// Start, which are to be destroyed, and the lifecycle transitions. One per runtime.
class Lifecycle {
public:
    static Lifecycle& Get();

    /// A subtree whose root just became active in the hierarchy: Awake and OnEnable, in
    /// depth-first order, each component's Awake right before its OnEnable.
    void OnBecameActive(GameObject& root);
    /// A subtree whose root is about to become inactive in the hierarchy: OnDisable and
    /// routine stop, depth first.
    void OnBecomingInactive(GameObject& root);
    /// A component just added to an object, or just constructed by a template.
    void OnAdded(Component& component);
    void OnEnabledChanged(Component& component);

    void RequestDestroy(Object& object);
    void DestroyNow(GameObject& object);
    void DestroyNow(Component& component);
    /// Runs until no destroy is pending (destroy hooks may ask for more).
    void ProcessDestroys();

    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void BroadcastApplicationPause(bool paused);
    void BroadcastApplicationQuit();

    /// Destroys every object of every scene; the runtime's last act.
    void DestroyAll();

    ~Lifecycle();

private:
    friend class Runtime;
    Lifecycle();

    void Enable(Component& c);
    void Disable(Component& c);
    void Compact();
    template <typename Hook>
    void ForEachStarted(Hook hook);

    std::vector<Component*> m_frameList;
    std::vector<ObjectId> m_startQueue;
    std::vector<ObjectId> m_pendingDestroy;
    size_t m_frameListHoles = 0;
    int m_iterating = 0;  // frame-list walks in progress; no compaction under them
};

}  // namespace engine
