#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible UI classes: the toolkit's rectangles, canvases and groups, UIManager,
/// UIBase, UIScriptGeneric, the host's windows (UIWindowsLua.h), UIEventTrigger and
/// UguiLuaEvent.
void BindUi(lua_State* L);
