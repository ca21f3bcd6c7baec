/*
 * Pins script values in the Lua registry by slot number and gives each slot back through the
 * state's shared anchor, with LUA_NOREF marking a reference that holds nothing.
 */
#include "engine/lua/LuaRef.h"

LuaRef::LuaRef(lua_State* L, int index) {
    LuaState* state = LuaState::current();
    if (state == nullptr) {
        return;
    }
    // luaL_ref pops what it stores, so a copy is pushed and the caller's value stays at index.
    lua_pushvalue(L, index);
    // The registry is shared by every thread of the state; the reference names no coroutine.
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_anchor = state->anchor();
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        Release();
        m_anchor = std::move(other.m_anchor);
        // The source must forget its number, or its destructor would free the slot this reference
        // now owns.
        m_ref = other.m_ref;
        other.m_ref = LUA_NOREF;
    }
    return *this;
}

bool LuaRef::Push(lua_State* L) const {
    if (!isValid()) {
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    return true;
}

void LuaRef::Release() {
    if (m_ref != LUA_NOREF) {
        LuaState::Release(m_anchor, m_ref);
        m_ref = LUA_NOREF;
        m_anchor.reset();
    }
}

void LuaRef::DeferRelease() {
    if (m_ref == LUA_NOREF) {
        return;
    }
    if (m_anchor) {
        m_anchor->DeferRelease(m_ref);
    }
    m_ref = LUA_NOREF;
    m_anchor.reset();
}

void LuaFunction::ReportError(LuaState& state, const std::string& error) {
    LuaState::ReportScriptError(
        state.lastHostError().empty()
            ? error
            : fmt::format("{}\ncaused by: {}", error, state.lastHostError()));
}
