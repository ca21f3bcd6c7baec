#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible utilities: WaitForSignal, FileTool and the other helpers scripts use.
void BindUtil(lua_State* L);
