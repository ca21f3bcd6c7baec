#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "engine/lua/LuaCall.h"
#include "engine/lua/LuaDelegate.h"

/// Registers a host class into the running state as a script table, with its methods,
/// properties, static members and constructor:
///
///     LuaClass<GameObject>(L, "GameObject")
///         .Base<engine::Object>()
///         .Method<&GameObject::SetActive>("SetActive")
///         .Property<&GameObject::activeSelf>("activeSelf")
///         .Static<&GameObject::Find>("Find")
///         .End();
///
/// Instances look methods up in a plain table (no host call), then properties through the
/// class's getters; members of bases are copied into the class at End, so bases register
/// first. docs/scripting.md describes what scripts see.
namespace luabind {

/// Creates or finds the nested table for a dotted name ("GameNet.TcpClient") and pushes it;
/// the last part becomes the class table.
void PushNamespacedTable(lua_State* L, std::string_view dottedName);
/// Pushes the tables of a class being registered into the current state, bottom to top: class
/// table, setters, instance metatable, methods, getters; objects of the dynamic type box as
/// this class there.
void BeginClass(lua_State* L, const LuaClassInfo& info, std::string_view name,
                std::type_index type);
void EndClass(lua_State* L, const LuaClassInfo& info, std::string_view name);
void AddStaticProperty(lua_State* L, const char* name, lua_CFunction getter, lua_CFunction setter);
void AddEnumValue(lua_State* L, const char* name, lua_Number value);

template <auto G>
struct GetterThunk;
template <class C, class R, R (C::*G)() const>
struct GetterThunk<G> {
    static int Body(lua_State* L) {
        const C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("reading a property of nil");
        }
        Push(L, (self->*G)());
        return 1;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};
// Non-const getters: properties whose reading refreshes state (an operation's isDone).
template <class C, class R, R (C::*G)()>
struct GetterThunk<G> {
    static int Body(lua_State* L) {
        C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("reading a property of nil");
        }
        Push(L, (self->*G)());
        return 1;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};
template <class C, class R, R (*G)(C&)>
requires(!std::is_const_v<C>) struct GetterThunk<G> {
    static int Body(lua_State* L) {
        C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("reading a property of nil");
        }
        Push(L, G(*self));
        return 1;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};
template <class C, class R, R (*G)(const C&)>
struct GetterThunk<G> {
    static int Body(lua_State* L) {
        const C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("reading a property of nil");
        }
        Push(L, G(*self));
        return 1;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

template <auto S>
struct SetterThunk;
template <class C, class V, void (C::*S)(V)>
struct SetterThunk<S> {
    static int Body(lua_State* L) {
        C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("writing a property of nil");
        }
        (self->*S)(ReadArg<V>(L, 3));
        return 0;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};
template <class C, class V, void (*S)(C&, V)>
struct SetterThunk<S> {
    static int Body(lua_State* L) {
        C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError("writing a property of nil");
        }
        S(*self, ReadArg<V>(L, 3));
        return 0;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

template <auto G>
struct StaticGetterThunk;
template <class R, R (*G)()>
struct StaticGetterThunk<G> {
    static int Body(lua_State* L) {
        Push(L, G());
        return 1;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};
template <auto S>
struct StaticSetterThunk;
template <class V, void (*S)(V)>
struct StaticSetterThunk<S> {
    static int Body(lua_State* L) {
        S(ReadArg<V>(L, 3));
        return 0;
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

template <class T, class... A>
struct ConstructorThunk {
    static int Body(lua_State* L) {
        // Called as Class.New(...) or Class(...): skip the class table of the second form.
        const int first = lua_istable(L, 1) ? 2 : 1;
        return Invoke<std::shared_ptr<T>, A...>(L, first, [](auto&&... args) {
            return std::make_shared<T>(std::forward<decltype(args)>(args)...);
        });
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

}  // namespace luabind

template <class T>
class LuaClass {
public:
    LuaClass(lua_State* L, std::string name)
        : m_L(L), m_info(LuaClassOf<T>()), m_name(std::move(name)) {
        m_info.Describe(m_name);
        m_top = lua_gettop(L);
        luabind::BeginClass(L, m_info, m_name, std::type_index(typeid(T)));
    }
    LuaClass(const LuaClass&) = delete;
    LuaClass& operator=(const LuaClass&) = delete;

    template <class B>
    LuaClass& Base() {
        static_assert(std::is_base_of_v<B, T>);
        m_info.DescribeBase(&LuaClassOf<B>(),
                            [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }
    template <auto M>
    LuaClass& Method(const char* name) {
        return Raw(name, &luabind::MethodThunk<M>::Call);
    }
    /// A free function whose first parameter is T& or T*: called with the instance.
    template <auto F>
    LuaClass& Extension(const char* name) {
        return Raw(name, &luabind::FunctionThunk<F>::Call);
    }
    LuaClass& Raw(const char* name, lua_CFunction function) {
        lua_pushcfunction(m_L, function);
        lua_setfield(m_L, -3, name);  // methods
        return *this;
    }
    template <auto G>
    LuaClass& Property(const char* name) {
        lua_pushcfunction(m_L, &luabind::GetterThunk<G>::Call);
        lua_setfield(m_L, -2, name);  // getters
        return *this;
    }
    template <auto G, auto S>
    LuaClass& Property(const char* name) {
        Property<G>(name);
        lua_pushcfunction(m_L, &luabind::SetterThunk<S>::Call);
        lua_setfield(m_L, -5, name);  // setters
        return *this;
    }
    template <auto F>
    LuaClass& Static(const char* name) {
        lua_pushcfunction(m_L, &luabind::FunctionThunk<F>::Call);
        lua_setfield(m_L, -6, name);  // class table
        return *this;
    }
    /// A lua_CFunction in the class table (Class.name(...)); it must raise Lua errors only
    /// while no C++ object with a destructor is alive in it (see luabind::Protected).
    LuaClass& StaticRaw(const char* name, lua_CFunction function) {
        lua_pushcfunction(m_L, function);
        lua_setfield(m_L, -6, name);  // class table
        return *this;
    }
    template <auto G>
    LuaClass& StaticProperty(const char* name) {
        luabind::AddStaticProperty(m_L, name, &luabind::StaticGetterThunk<G>::Call, nullptr);
        return *this;
    }
    template <auto G, auto S>
    LuaClass& StaticProperty(const char* name) {
        luabind::AddStaticProperty(m_L, name, &luabind::StaticGetterThunk<G>::Call,
                                   &luabind::StaticSetterThunk<S>::Call);
        return *this;
    }
    template <class... A>
    LuaClass& Constructor() {
        lua_pushcfunction(m_L, (&luabind::ConstructorThunk<T, A...>::Call));
        lua_setfield(m_L, -6, "New");
        return *this;
    }
    void End() {
        luabind::EndClass(m_L, m_info, m_name);
        lua_settop(m_L, m_top);
    }

private:
    lua_State* m_L;
    LuaClassInfo& m_info;
    std::string m_name;
    int m_top;
};

/// An enumeration as a table of its named values (nested names allowed: "UIMsgbox.Style").
class LuaEnum {
public:
    LuaEnum(lua_State* L, std::string_view dottedName);
    ~LuaEnum();
    LuaEnum(const LuaEnum&) = delete;
    LuaEnum& operator=(const LuaEnum&) = delete;
    template <class E>
    LuaEnum& Value(const char* name, E value) {
        luabind::AddEnumValue(m_L, name, static_cast<lua_Number>(static_cast<long long>(value)));
        return *this;
    }

private:
    lua_State* m_L;
    int m_top;
};
