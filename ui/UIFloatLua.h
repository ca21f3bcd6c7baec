#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible floating texts: UIFloatManager's operations and settings, FloatText,
/// the label effects it switches and the fonts scripts hand it.
void BindUiFloat(lua_State* L);
