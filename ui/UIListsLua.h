#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible members of the long lists: UILoop (with UILoop.Direction and the
/// delegate type UILoop.UILoopCallBack), UILoopPage (with UILoopPage.Direction) and the
/// toolkit's scroll view they move. Called by BindUi.
void BindUiLists(lua_State* L);
