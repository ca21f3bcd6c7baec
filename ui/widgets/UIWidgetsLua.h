#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible members of the widgets: the toolkit's toggle and UIToggleTree (with the
/// delegate type UIToggleTree.UIToggleTreeCallBack) and UIDragDropObject. Called by BindUi.
void BindUiWidgets(lua_State* L);
