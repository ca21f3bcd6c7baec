#pragma once

#include "script/lua/LuaInclude.h"

/// The script-visible UI classes: the toolkit's rectangles, canvases and groups, UIManager,
/// UIBase and UIScriptGeneric.
void BindUi(lua_State* L);
