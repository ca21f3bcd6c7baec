#pragma once

#include <cstdlib>
#include <string>

#include <lua.hpp>

namespace testsupport {

/// A real LuaJIT state with the standard libraries and one native module opened. Every
/// Lua object is its own malloc block, so AddressSanitizer sees the end of each string.
class LuaLibState {
public:
    explicit LuaLibState(lua_CFunction opener) : m_L(lua_newstate(Allocate, nullptr)) {
        luaL_openlibs(m_L);
        lua_pushcfunction(m_L, opener);
        lua_call(m_L, 0, 0);
    }
    ~LuaLibState() { lua_close(m_L); }
    LuaLibState(const LuaLibState&) = delete;
    LuaLibState& operator=(const LuaLibState&) = delete;

    lua_State* L() const { return m_L; }

    /// Runs a chunk; returns its error message, or "" when it succeeded. The chunk's
    /// first result, if a string, goes to `*result`.
    std::string Run(const std::string& code, std::string* result = nullptr) {
        lua_settop(m_L, 0);
        if (luaL_loadbuffer(m_L, code.data(), code.size(), "=test") != 0 ||
            lua_pcall(m_L, 0, 1, 0) != 0) {
            const char* message = lua_tostring(m_L, -1);
            return message != nullptr ? message : "(non-string error)";
        }
        if (result != nullptr) {
            size_t length = 0;
            const char* s = lua_tolstring(m_L, -1, &length);
            *result = s != nullptr ? std::string(s, length) : std::string();
        }
        return {};
    }

private:
    static void* Allocate(void*, void* block, size_t, size_t size) {
        if (size == 0) {
            std::free(block);
            return nullptr;
        }
        return std::realloc(block, size);
    }

    lua_State* m_L;
};

}  // namespace testsupport
