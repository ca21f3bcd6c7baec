#pragma once

#include "engine/lua/LuaInclude.h"

/// LuaManager and the delegate factory.
void BindScriptHost(lua_State* L);
