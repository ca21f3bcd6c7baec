#pragma once

#include <algorithm>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Handle.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

/// What the single-instance services ask of the start-up component: whether start-up
/// has declared the application ready, and which component (and object) it is. The
/// start-up component fills this in; nothing here depends on it.
class MonoSingletonHost {
public:
    static bool isReady() { return s_isReady; }
    static void SetReady(bool ready) { s_isReady = ready; }
    /// The start-up component, or nullptr when none is alive.
    static engine::Component* mainInstance() { return s_main.Get(); }
    static void SetMainInstance(engine::Component* main) { s_main = main; }
    /// Whether a service type is the start-up component's own.
    static bool IsMainType(const engine::ComponentType& type) { return s_mainType == &type; }
    static void SetMainType(const engine::ComponentType* type) { s_mainType = type; }

private:
    static inline bool s_isReady = false;
    static inline engine::Handle<engine::Component> s_main;
    static inline const engine::ComponentType* s_mainType = nullptr;
};

/// Base of a service component that exists once per application. When created it keeps
/// its object across scene loads and records itself; instance() creates a missing one on
/// first use once start-up has declared the application ready: from the built-in
/// template named after the class, or else as a component on the start-up object.
///
/// A second component of the same class takes over the record when created; destroying
/// the recorded one hands the record back to the newest one still alive, and destroying
/// one that is not recorded leaves the record alone.
template <typename T, typename Base = engine::Behaviour>
class MonoSingleton : public Base {
public:
    static T* instance() {
        T* current = s_instance.Get();
        if (current != nullptr || !engine::Application::isPlaying() ||
            !MonoSingletonHost::isReady()) {
            return current;
        }
        const engine::ComponentType& type = T::StaticType();
        engine::Component* main = MonoSingletonHost::mainInstance();
        if (MonoSingletonHost::IsMainType(type) || main == nullptr) {
            engine::GameObject::Create(type.name)->template AddComponent<T>();
            return s_instance.Get();
        }
        if (auto source = engine::Resources::LoadTemplate(type.name)) {
            engine::Instantiate(*source);
        }
        if (s_instance.Get() == nullptr) {
            main->gameObject()->template AddComponent<T>();
        }
        return s_instance.Get();
    }

    /// The live instance, never creating one.
    static T* existing() { return s_instance.Get(); }

    /// Drops the service's state; services override it.
    virtual void Clear() {}

protected:
    void Awake() override {
        engine::DontDestroyOnLoad(this->gameObject());
        T* self = static_cast<T*>(this);
        s_instance = self;
        s_all.push_back(self);
    }

    void OnDestroy() override {
        T* self = static_cast<T*>(this);
        std::erase_if(s_all, [self](const engine::Handle<T>& h) {
            return h.Get() == nullptr || h.Get() == self;
        });
        if (s_instance.Get() == self) {
            s_instance = s_all.empty() ? engine::Handle<T>() : s_all.back();
        }
    }

    void Start() override {}

private:
    static inline engine::Handle<T> s_instance;
    static inline std::vector<engine::Handle<T>> s_all;
};
