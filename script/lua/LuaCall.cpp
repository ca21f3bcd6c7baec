#include "script/lua/LuaCall.h"

namespace luabind {

namespace {

// Outlives the failing frame, so the Lua error is raised with nothing left to destroy.
thread_local std::string t_message;

}  // namespace

int Protected(lua_State* L, int (*body)(lua_State*)) {
    int results = 0;
    bool failed = false;
    try {
        results = body(L);
    } catch (const std::exception& e) {
        t_message = e.what();
        failed = true;
    }
    if (!failed) {
        return results;
    }
    if (LuaState* state = LuaState::current()) {
        state->SetLastHostError(t_message);
    }
    luaL_where(L, 1);
    lua_pushlstring(L, t_message.data(), t_message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace luabind
