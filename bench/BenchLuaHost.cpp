/*
 * Keeps a runtime and the Lua state up for benchmarks, and holds script results in the Lua
 * registry so that timed calls need no loading or name lookup. Run appends one reference per
 * returned value and Call fetches one by position; both leave the Lua stack at the height they
 * found it.
 */
#include "BenchLuaHost.h"

#include <fmt/format.h>

#include "engine/app/Application.h"

#include "app/run/HostBinders.h"
#include "script/LuaManager.h"
#include "util/MonoSingleton.h"

namespace netbench {

BenchLuaHost::BenchLuaHost()
    : m_runtime(std::make_unique<engine::Runtime>(std::make_unique<engine::RealClock>())) {
    engine::Application::SetTargetFrameRate(0);  // frames as fast as the loop goes
    MonoSingletonHost::SetReady(true);
    LuaManager::SetBinders(HostBinders());
    LuaManager::instance();
}

BenchLuaHost::~BenchLuaHost() {
    // The references belong to this state, so they are released before the runtime goes.
    if (lua_State* state = L()) {
        for (const int ref : m_functions) {
            luaL_unref(state, LUA_REGISTRYINDEX, ref);
        }
    }
    MonoSingletonHost::SetReady(false);
    m_runtime.reset();
}

lua_State* BenchLuaHost::L() const {
    LuaManager* manager = LuaManager::existing();
    return manager != nullptr && manager->lua() != nullptr ? manager->lua()->L() : nullptr;
}

bool BenchLuaHost::Run(std::string_view chunk, int arg) {
    lua_State* state = L();
    if (state == nullptr) {
        fmt::print(stderr, "bench: the script host did not start\n");
        return false;
    }
    const int top = lua_gettop(state);
    // The argument is pushed only once the chunk has loaded, because lua_pcall expects it directly
    // above the function.
    if (luaL_loadbuffer(state, chunk.data(), chunk.size(), "=bench") != 0 ||
        (lua_pushinteger(state, arg), lua_pcall(state, 1, LUA_MULTRET, 0)) != 0) {
        fmt::print(stderr, "bench: {}\n", lua_tostring(state, -1));
        lua_settop(state, top);
        return false;
    }
    const int results = lua_gettop(state) - top;
    for (int i = 1; i <= results; ++i) {
        lua_pushvalue(state, top + i);
        // luaL_ref pops the copy, so the results keep their places at top + 1 onwards. Positions
        // carry on across runs: after a chunk returning two functions, the next chunk's first is
        // index 2.
        m_functions.push_back(luaL_ref(state, LUA_REGISTRYINDEX));
    }
    lua_settop(state, top);
    return true;
}

double BenchLuaHost::Call(size_t index) {
    lua_State* state = L();
    if (state == nullptr || index >= m_functions.size()) {
        return -1;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_functions[index]);
    if (lua_pcall(state, 0, 1, 0) != 0) {
        fmt::print(stderr, "bench: {}\n", lua_tostring(state, -1));
        lua_pop(state, 1);
        return -1;
    }
    // A result that is not convertible to a number reads as 0, not -1.
    const double result = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return result;
}

}  // namespace netbench
