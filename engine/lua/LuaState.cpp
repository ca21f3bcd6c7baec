/*
 * Owns one Lua state, runs chunks and functions in it under a traceback handler, and frees
 * registry references that may be dropped on other threads. Script text goes through DoString to
 * PCall, which leaves results on the stack or hands back an error message. A reference dropped off
 * the state's thread waits in the anchor's list until RunDeferredRelease frees it, and once the
 * state has closed the anchor ignores it.
 */
#include "engine/lua/LuaState.h"

#include <fmt/format.h>

#include "engine/app/Trace.h"
#include "engine/log/Log.h"

void LuaStateAnchor::Release(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL || !isOpen()) {
        return;
    }
    // The state closes on its own thread, so there it is still open for the unref.
    if (std::this_thread::get_id() == m_thread) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
        return;
    }
    DeferRelease(ref);
}

void LuaStateAnchor::DeferRelease(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) {
        return;
    }
    // Openness is checked under the lock the destructor takes to close the anchor, so no reference
    // joins the list after it was cleared.
    std::lock_guard lock(m_mutex);
    if (m_open.load(std::memory_order_relaxed)) {
        m_deferred.push_back(ref);
    }
}

LuaState::LuaState() : m_L(luaL_newstate()), m_anchor(std::make_shared<LuaStateAnchor>(m_L)) {
    luaL_openlibs(m_L);
    lua_getglobal(m_L, "debug");
    lua_getfield(m_L, -1, "traceback");
    // luaL_ref pops the traceback function, so the one value left to pop is the debug table.
    m_tracebackRef = luaL_ref(m_L, LUA_REGISTRYINDEX);
    lua_pop(m_L, 1);
    t_current = this;
}

LuaState::~LuaState() {
    {
        // The anchor reads closed before lua_close runs, so a release made by a finalizer during
        // the shutdown returns early.
        std::lock_guard lock(m_anchor->m_mutex);
        m_anchor->m_open.store(false, std::memory_order_release);
        m_anchor->m_deferred.clear();
    }
    // The class records and wrappers are this state's own: nothing of another state's is
    // touched here.
    lua_close(m_L);
    m_L = nullptr;
    if (t_current == this) {
        t_current = nullptr;
    }
}

void LuaState::Release(const std::shared_ptr<LuaStateAnchor>& anchor, int ref) {
    if (anchor) {
        anchor->Release(ref);
    }
}

void LuaState::RunDeferredRelease() {
    std::vector<int> refs;
    {
        // The list is swapped out under the lock and freed after it, so other threads wait only
        // for the swap.
        std::lock_guard lock(m_anchor->m_mutex);
        refs.swap(m_anchor->m_deferred);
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
    // Index of the function itself: with it at 3 and two arguments the top is 5, so the handler
    // goes in at 3 and the function moves up to 4.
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
