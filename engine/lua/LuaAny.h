#pragma once

#include <any>
#include <memory>

#include "engine/lua/LuaStack.h"

namespace luabind {

/// Pushes the kinds a std::any holds for scripts in the binding layer's own terms: script
/// values (LuaRef) as they were taken, engine objects, assets and routines by their class,
/// texts, bools and numbers; anything else as nil. A value of a class scripts do not know
/// throws LuaScriptError with nothing pushed.
void PushEngineAny(lua_State* L, const std::any& value);

/// Pushes a shared object of class T held in value; false when value holds none.
template <class T>
bool PushSharedAny(lua_State* L, const std::any& value) {
    if (const auto* shared = std::any_cast<std::shared_ptr<T>>(&value)) {
        Stack<std::shared_ptr<T>>::Push(L, *shared);
        return true;
    }
    return false;
}

/// A host value in a std::any as scripts see it: what PushEngineAny takes, and shared
/// objects of the classes Shared (host classes of the layers above) by their class; anything
/// else, and a value of a class scripts do not know, is nil.
template <class... Shared>
void PushAny(lua_State* L, const std::any& value) {
    try {
        if (!(PushSharedAny<Shared>(L, value) || ...)) {
            PushEngineAny(L, value);
        }
    } catch (const LuaScriptError&) {
        lua_pushnil(L);
    }
}

/// A std::any parameter: script values come back as they were given (a LuaRef), nil as
/// empty; host values go to scripts as PushAny pushes them.
template <>
struct Stack<std::any> {
    static void Push(lua_State* L, const std::any& value) { PushAny<>(L, value); }
    static std::any Get(lua_State* L, int index);
};

}  // namespace luabind
