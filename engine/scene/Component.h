#pragma once

#include <any>
#include <cstdint>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/scene/ComponentType.h"

namespace engine {

class GameObject;
class Transform;
class TemplateReader;
class TemplateWriter;

/// A part of a scene object. Lifecycle hooks run on the main thread in the engine's order:
/// Awake when the object is first active (at creation if it is), OnEnable whenever the
/// component becomes enabled in an active object, Start once before its first frame,
/// FixedUpdate per physics step, Update per frame, LateUpdate after the frame's updates,
/// OnDisable when it stops being enabled or active (and before destruction), OnDestroy
/// when destroyed (only if it was awoken).
class Component : public Object {
public:
    static const ComponentType& StaticType();
    virtual const ComponentType& GetType() const { return StaticType(); }

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    /// Destroy was called and the end of the frame has not come yet.
    bool isDestroying() const { return m_destroyRequested; }

    /// A by-name message (SendMessage). Return true when the method exists here.
    virtual bool ReceiveMessage(std::string_view method, const std::any& arg);

    /// Template fields: what instantiating copies. Never run-time state.
    virtual void ReadFields(const TemplateReader& reader);
    virtual void WriteFields(TemplateWriter& writer) const;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    /// Components that never take frame calls (transforms) say so here.
    virtual bool takesFrameCalls() const { return true; }

private:
    friend class Lifecycle;
    friend class GameObject;
    friend class Instantiator;
    friend class Behaviour;

    GameObject* m_gameObject = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_enabledInLifecycle = false;  // OnEnable ran without a matching OnDisable
    bool m_started = false;
    bool m_inStartQueue = false;
    bool m_destroyRequested = false;
    bool m_ownsRoutines = false;
    int32_t m_frameSlot = -1;  // index in the frame-call list, -1 when not in it
};

}  // namespace engine
