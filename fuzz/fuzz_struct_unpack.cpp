// struct.unpack with a fuzzed format, data and start position, under lua_pcall; what it
// unpacks is packed again with the same format.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <lua.hpp>

#include "script/lualib/LuaStruct.h"

namespace {

// One malloc block per Lua object, so AddressSanitizer sees the end of every string.
void* Allocate(void*, void* block, size_t, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

lua_State* State() {
    static lua_State* s_L = [] {
        lua_State* L = lua_newstate(Allocate, nullptr);
        luaL_openlibs(L);
        lua_pushcfunction(L, luaopen_struct);
        lua_call(L, 0, 0);
        return L;
    }();
    return s_L;
}

void PushFunction(lua_State* L, const char* name) {
    lua_getglobal(L, "struct");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
}

}  // namespace

// Input: format length, start position (signed; 0 leaves it out), format, data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t formatLength = std::min<size_t>(data[0], size - 2);
    const int position = static_cast<int8_t>(data[1]);
    const auto* format = reinterpret_cast<const char*>(data + 2);
    const char* bytes = format + formatLength;
    const size_t byteCount = size - 2 - formatLength;

    lua_State* L = State();
    lua_settop(L, 0);
    PushFunction(L, "size");
    lua_pushlstring(L, format, formatLength);
    const bool fixedSize = lua_pcall(L, 1, 1, 0) == 0;
    const lua_Number formatSize = fixedSize ? lua_tonumber(L, -1) : -1;
    lua_settop(L, 0);

    PushFunction(L, "unpack");
    lua_pushlstring(L, format, formatLength);
    lua_pushlstring(L, bytes, byteCount);
    if (position != 0) {
        lua_pushinteger(L, position);
    }
    if (lua_pcall(L, position != 0 ? 3 : 2, LUA_MULTRET, 0) != 0) {
        lua_settop(L, 0);
        return 0;
    }
    const int results = lua_gettop(L);
    const lua_Number next = lua_tonumber(L, results);
    const auto end = static_cast<lua_Number>(byteCount + 1);
    if (results < 1 || next < 1 || next > end) {
        std::abort();
    }
    lua_Number start = position == 0 ? 1 : position;
    if (start < 0) {
        start += end;
    }
    // Alignment counts from the start, so a fixed-size format spans exactly its size.
    if (fixedSize && next - start != formatSize) {
        std::abort();
    }
    if (!lua_checkstack(L, results + 2)) {
        lua_settop(L, 0);
        return 0;
    }
    PushFunction(L, "pack");
    lua_pushlstring(L, format, formatLength);
    for (int i = 1; i < results; ++i) {
        lua_pushvalue(L, i);
    }
    lua_pcall(L, results, 1, 0);
    lua_settop(L, 0);
    return 0;
}
