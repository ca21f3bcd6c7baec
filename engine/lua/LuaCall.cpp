/*
 * Holds the error path of calls from Lua: a host exception's text is recorded per thread while the
 * exception is caught, then raised as a Lua error.
 */
#include "engine/lua/LuaCall.h"

namespace luabind {

namespace {

// Outlives the failing frame, so the Lua error is raised with nothing left to destroy.
thread_local std::string t_message;

}  // namespace

void ArgumentCountError(lua_State* L, int given, int least, int most) {
    const char* function = CurrentFunctionName(L);
    throw LuaScriptError(
        least == most ? fmt::format("wrong number of arguments to '{}' (expected {}, got {})",
                                    function, most, given)
                      : fmt::format("wrong number of arguments to '{}' (expected {} to {}, got {})",
                                    function, least, most, given));
}

void RecordHostError(const char* message) {
    t_message = message;
    if (LuaState* state = LuaState::current()) {
        state->SetLastHostError(t_message);
    }
}

int RaiseHostError(lua_State* L) {
    // Level 1 is the caller of the running host function, so its position is put before the
    // message. lua_error does not return, so RecordHostError has to run first.
    luaL_where(L, 1);
    lua_pushlstring(L, t_message.data(), t_message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace luabind
