#pragma once

// The Lua 5.1 C interface of LuaJIT, and the openers of the native modules the host opens.
// The modules' own headers lack C linkage guards, so their openers are declared here.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_lpeg(lua_State* L);
}
