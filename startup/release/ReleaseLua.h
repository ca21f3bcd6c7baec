#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible release classes: EncryptTool.
void BindRelease(lua_State* L);
