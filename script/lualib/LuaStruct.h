#pragma once

struct lua_State;

/// Opens the binary packing module: sets the global table `struct` (and
/// package.loaded.struct) with pack, unpack and size, and returns that table.
/// The format language is described in docs/script-modules.md.
extern "C" int luaopen_struct(lua_State* L);
