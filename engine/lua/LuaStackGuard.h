#pragma once

#include "engine/lua/LuaInclude.h"

/// Puts the Lua stack back to its height at construction, whatever path leaves the scope.
class LuaStackGuard {
public:
    explicit LuaStackGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
    ~LuaStackGuard() { lua_settop(m_L, m_top); }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;
    int top() const { return m_top; }

private:
    lua_State* m_L;
    int m_top;
};
