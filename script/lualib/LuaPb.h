#pragma once

struct lua_State;

/// Opens the `pb` module (docs/pb.md): sets the global `pb` and `package.loaded.pb` to its table
/// and returns it. Every opening in one Lua state shares one set of loaded types, freed when
/// the state closes.
extern "C" int luaopen_pb(lua_State* L);
