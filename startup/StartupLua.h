#pragma once

#include "script/lua/LuaInclude.h"

/// The script-visible start-up classes: EncryptTool.
void BindStartup(lua_State* L);
