#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Component;

/// Run-time type of a component: its name (what templates and scripts use), its base,
/// and how to make one. One static instance per component class.
struct ComponentType {
    const char* name;
    const ComponentType* base;
    std::unique_ptr<Component> (*create)();  ///< nullptr for abstract types

    bool IsA(const ComponentType& other) const {
        for (const ComponentType* t = this; t != nullptr; t = t->base) {
            if (t == &other) {
                return true;
            }
        }
        return false;
    }
};

/// Component types by name, for templates and scripts: a type registry for the whole
/// process, filled at start-up. Thread-safe (two clients may start at once).
class ComponentRegistry {
public:
    static void Add(const ComponentType& type);
    template <typename T>
    static void Add() {
        Add(T::StaticType());
    }
    /// nullptr when no type of that name was added.
    static const ComponentType* Find(std::string_view name);
};

}  // namespace engine

/// Inside a component class: its type descriptor. Pair with ENGINE_DEFINE_COMPONENT.
#define ENGINE_COMPONENT(Class)                               \
public:                                                       \
    static const ::engine::ComponentType& StaticType();       \
    const ::engine::ComponentType& GetType() const override { \
        return StaticType();                                  \
    }

/// In the class's .cpp: the descriptor, with the base class and whether it can be made.
#define ENGINE_DEFINE_COMPONENT(Class, Base)                                                     \
    const ::engine::ComponentType& Class::StaticType() {                                         \
        static const ::engine::ComponentType type{                                               \
            #Class, &Base::StaticType(),                                                         \
            []() -> std::unique_ptr<::engine::Component> { return std::make_unique<Class>(); }}; \
        return type;                                                                             \
    }

#define ENGINE_DEFINE_ABSTRACT_COMPONENT(Class, Base)                                    \
    const ::engine::ComponentType& Class::StaticType() {                                 \
        static const ::engine::ComponentType type{#Class, &Base::StaticType(), nullptr}; \
        return type;                                                                     \
    }
