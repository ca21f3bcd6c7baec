/*
 * Carries values between std::any and the Lua stack: host values are pushed by the type they hold,
 * and script values are wrapped in a LuaRef that can later be pushed back.
 */
#include "engine/lua/LuaAny.h"

#include <string>

#include "engine/archive/Asset.h"
#include "engine/lua/LuaRef.h"
#include "engine/routine/Enumerator.h"
#include "engine/scene/GameObject.h"

namespace luabind {

void PushEngineAny(lua_State* L, const std::any& v) {
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and it matches
    // the exact type only: a shared_ptr to a class derived from Asset misses the Asset branch and
    // ends as nil.
    if (const auto* ref = std::any_cast<std::shared_ptr<LuaRef>>(&v)) {
        (*ref)->Push(L);
    } else if (const auto* e = std::any_cast<std::shared_ptr<engine::Enumerator>>(&v)) {
        Stack<std::shared_ptr<engine::Enumerator>>::Push(L, *e);
    } else if (const auto* asset = std::any_cast<std::shared_ptr<engine::Asset>>(&v)) {
        Stack<std::shared_ptr<engine::Asset>>::Push(L, *asset);
    } else if (const auto* go = std::any_cast<engine::GameObject*>(&v)) {
        Stack<engine::GameObject*>::Push(L, *go);
    } else if (const auto* text = std::any_cast<std::string>(&v)) {
        Stack<std::string>::Push(L, *text);
    } else if (const auto* flag = std::any_cast<bool>(&v)) {
        Stack<bool>::Push(L, *flag);
    } else if (const auto* d = std::any_cast<double>(&v)) {
        Stack<double>::Push(L, *d);
    } else if (const auto* f = std::any_cast<float>(&v)) {
        Stack<float>::Push(L, *f);
    } else if (const auto* i = std::any_cast<int>(&v)) {
        Stack<int>::Push(L, *i);
    } else {
        lua_pushnil(L);
    }
}

std::any Stack<std::any>::Get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) {
        return {};
    }
    // Whatever the script's type, even a number, the any holds a LuaRef, so C++ code cannot
    // any_cast it to double.
    return std::make_shared<LuaRef>(L, index);
}

}  // namespace luabind
