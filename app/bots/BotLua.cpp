/*
 * Gives the bot script its Bot table and keeps what the script reports. BindBot builds the table
 * from the current BotState; the functions in it look that state up when they run and write
 * counters and timings into its measures. Begin and End work as a pair through the map of open
 * names, while Time records a duration the script worked out itself.
 */
#include "app/bots/BotLua.h"

#include <chrono>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaInclude.h"

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A measure's name: a non-empty string, or nullptr after logging why.
const char* MeasureName(lua_State* L, const char* what) {
    // The type test keeps out numbers, which lua_tostring would convert. The text belongs to Lua
    // and is good only while the argument is on the stack.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    if (name == nullptr || *name == '\0') {
        engine::Log::Warning("Bot.{}: the first argument must be a name", what);
        return nullptr;
    }
    return name;
}

// Bot.Load(): the bot script as a function, or nil and why.
int Load(lua_State* L) {
    const BotState& state = BotState::Current();
    if (state.scriptFile.empty()) {
        lua_pushnil(L);
        lua_pushstring(L, "no bot script");
        return 2;
    }
    // Only compiles the file; the script runs when the caller calls the function returned.
    if (luaL_loadfile(L, state.scriptFile.c_str()) != 0) {
        lua_pushnil(L);
        // The error message is on the stack below the new nil; swapping them returns nil first,
        // then the message.
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int Count(lua_State* L) {
    const char* name = MeasureName(L, "Count");
    if (name == nullptr) {
        return 0;
    }
    // Without a number the counter goes up by 1. A fraction is cut toward zero, so 2.7 adds 2.
    const long long n = lua_isnumber(L, 2) ? static_cast<long long>(lua_tonumber(L, 2)) : 1;
    BotState::Current().measures.counters[name] += n;
    return 0;
}

int Begin(lua_State* L) {
    const char* name = MeasureName(L, "Begin");
    if (name != nullptr) {
        // A second Begin with the same name restarts its timing.
        BotState::Current().open[name] = SteadySeconds();
    }
    return 0;
}

// Bot.End(name): the seconds since Bot.Begin(name), recorded; nil without a Begin.
int End(lua_State* L) {
    const char* name = MeasureName(L, "End");
    if (name == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    BotState& state = BotState::Current();
    const auto it = state.open.find(name);
    if (it == state.open.end()) {
        engine::Log::Warning("Bot.End: {} was not begun", name);
        lua_pushnil(L);
        return 1;
    }
    const double seconds = SteadySeconds() - it->second;
    // The name is closed here, so another End needs a new Begin.
    state.open.erase(it);
    state.measures.timings[name].push_back(seconds);
    lua_pushnumber(L, seconds);
    return 1;
}

int Time(lua_State* L) {
    const char* name = MeasureName(L, "Time");
    if (name == nullptr) {
        return 0;
    }
    if (!lua_isnumber(L, 2) || lua_tonumber(L, 2) < 0) {
        engine::Log::Warning("Bot.Time: {} needs a number of seconds of 0 or more", name);
        return 0;
    }
    BotState::Current().measures.timings[name].push_back(lua_tonumber(L, 2));
    return 0;
}

}  // namespace

BotState& BotState::Current() {
    return engine::StateStore::Current().Get<BotState>();
}

void BindBot(lua_State* L) {
    const BotState& state = BotState::Current();
    lua_newtable(L);
    // id, total and hold are copied, so a later change to the state does not reach the table.
    lua_pushinteger(L, state.id);
    lua_setfield(L, -2, "id");
    lua_pushinteger(L, state.total);
    lua_setfield(L, -2, "total");
    lua_pushnumber(L, state.holdSeconds);
    lua_setfield(L, -2, "hold");
    static constexpr std::pair<const char*, lua_CFunction> kFunctions[] = {
        {"Load", &Load}, {"Count", &Count}, {"Begin", &Begin}, {"End", &End}, {"Time", &Time}};
    for (const auto& [name, function] : kFunctions) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "Bot");
}
