#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible bundle classes: AssetBundleManager, its operations and the binds.
void BindBundles(lua_State* L);
