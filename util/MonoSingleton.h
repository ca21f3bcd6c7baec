#pragma once

#include <algorithm>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

/// What the single-instance services ask of the start-up component: whether start-up
/// has declared the application ready, and which component (and object) it is. The
/// start-up component fills this in; nothing here depends on it. Each client has its own
/// (its runtime's state): a new runtime starts not ready, with no start-up component.
class MonoSingletonHost {
public:
    static bool isReady() { return S().isReady; }
    static void SetReady(bool ready) { S().isReady = ready; }
    /// The start-up component, or nullptr when none is alive.
    static engine::Component* mainInstance() { return S().main.Get(); }
    static void SetMainInstance(engine::Component* main) { S().main = main; }
    /// Whether a service type is the start-up component's own.
    static bool IsMainType(const engine::ComponentType& type) { return S().mainType == &type; }
    static void SetMainType(const engine::ComponentType* type) { S().mainType = type; }

private:
    struct State {
        bool isReady = false;
        engine::Handle<engine::Component> main;
        const engine::ComponentType* mainType = nullptr;
    };
    static State& S() { return engine::StateStore::Current().Get<State>(); }
};

/// Base of a service component that exists once per application. When created it keeps
/// its object across scene loads and records itself; instance() creates a missing one on
/// first use once start-up has declared the application ready: from the built-in
/// template named after the class, or else as a component on the start-up object.
///
/// A second component of the same class takes over the record when created; destroying
/// the recorded one hands the record back to the newest one still alive, and destroying
/// one that is not recorded leaves the record alone. The record is the client's (its
/// runtime's state), so each client has its own instance.
template <typename T, typename Base = engine::Behaviour>
class MonoSingleton : public Base {
public:
    static T* instance() {
        T* current = s_instance().Get();
        if (current != nullptr || !engine::Application::isPlaying() ||
            !MonoSingletonHost::isReady()) {
            return current;
        }
        const engine::ComponentType& type = T::StaticType();
        engine::Component* main = MonoSingletonHost::mainInstance();
        if (MonoSingletonHost::IsMainType(type) || main == nullptr) {
            engine::GameObject::Create(type.name)->template AddComponent<T>();
            return s_instance().Get();
        }
        if (auto source = engine::Resources::LoadTemplate(type.name)) {
            engine::Instantiate(*source);
        }
        if (s_instance().Get() == nullptr) {
            main->gameObject()->template AddComponent<T>();
        }
        return s_instance().Get();
    }

    /// The live instance, never creating one.
    static T* existing() { return s_instance().Get(); }

    /// Drops the service's state; services override it.
    virtual void Clear() {}

protected:
    void Awake() override {
        engine::DontDestroyOnLoad(this->gameObject());
        T* self = static_cast<T*>(this);
        Records& records = R();
        records.instance = self;
        records.all.push_back(self);
    }

    void OnDestroy() override {
        T* self = static_cast<T*>(this);
        Records& records = R();
        std::erase_if(records.all, [self](const engine::Handle<T>& h) {
            return h.Get() == nullptr || h.Get() == self;
        });
        if (records.instance.Get() == self) {
            records.instance = records.all.empty() ? engine::Handle<T>() : records.all.back();
        }
    }

    void Start() override {}

    /// The recorded instance of the current client.
    static engine::Handle<T>& s_instance() { return R().instance; }

private:
    struct Records {
        engine::Handle<T> instance;
        std::vector<engine::Handle<T>> all;  // every live one, oldest first
    };
    static Records& R() { return engine::StateStore::Current().Get<Records>(); }
};
