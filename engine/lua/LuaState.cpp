#include "engine/lua/LuaState.h"

#include <fmt/format.h>

#include "engine/app/Trace.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaTypes.h"

LuaState::LuaState() : m_L(luaL_newstate()), m_alive(std::make_shared<bool>(true)) {
    luaL_openlibs(m_L);
    lua_getglobal(m_L, "debug");
    lua_getfield(m_L, -1, "traceback");
    m_tracebackRef = luaL_ref(m_L, LUA_REGISTRYINDEX);
    lua_pop(m_L, 1);
    s_current = this;
}

LuaState::~LuaState() {
    *m_alive = false;
    lua_close(m_L);
    m_L = nullptr;
    if (s_current == this) {
        s_current = nullptr;
    }
    LuaClassRegistry::ForgetState();
}

void LuaState::Release(const std::shared_ptr<bool>& alive, int ref) {
    if (!alive || !*alive || ref == LUA_NOREF || ref == LUA_REFNIL) {
        return;
    }
    LuaState* state = s_current;
    if (state == nullptr || state->m_alive != alive) {
        return;
    }
    if (engine::Log::IsMainThread()) {
        luaL_unref(state->m_L, LUA_REGISTRYINDEX, ref);
    } else {
        state->DeferRelease(ref);
    }
}

void LuaState::DeferRelease(int ref) {
    std::lock_guard lock(m_releaseMutex);
    m_deferred.push_back(ref);
}

void LuaState::RunDeferredRelease() {
    std::vector<int> refs;
    {
        std::lock_guard lock(m_releaseMutex);
        refs.swap(m_deferred);
    }
    for (const int ref : refs) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
    }
}

void LuaState::ReportScriptError(const std::string& text) {
    engine::Log::Error("{}", text);
    if (engine::Trace::enabled()) {
        engine::Trace::Write("script_error", {{"message", text}});
    }
}

void LuaState::PushTraceback() const {
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_tracebackRef);
}

bool LuaState::PCall(int nargs, int nresults, std::string* error) {
    m_lastHostError.clear();
    const int base = lua_gettop(m_L) - nargs;
    PushTraceback();
    lua_insert(m_L, base);
    const int status = lua_pcall(m_L, nargs, nresults, base);
    lua_remove(m_L, base);
    if (status != 0) {
        const char* message = lua_tostring(m_L, -1);
        if (error != nullptr) {
            *error = message != nullptr ? message : "(error object is not a string)";
        }
        lua_pop(m_L, 1);
        return false;
    }
    return true;
}

bool LuaState::DoString(std::string_view chunk, const std::string& chunkName, int* results,
                        std::string* error) {
    m_lastHostError.clear();
    const int top = lua_gettop(m_L);
    if (luaL_loadbuffer(m_L, chunk.data(), chunk.size(), chunkName.c_str()) != 0) {
        if (error != nullptr) {
            const char* message = lua_tostring(m_L, -1);
            *error = message != nullptr ? message : "cannot load chunk";
        }
        lua_settop(m_L, top);
        return false;
    }
    if (!PCall(0, LUA_MULTRET, error)) {
        lua_settop(m_L, top);
        return false;
    }
    if (results != nullptr) {
        *results = lua_gettop(m_L) - top;
    }
    return true;
}
