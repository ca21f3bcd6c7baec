#pragma once

#include "engine/lua/LuaInclude.h"

/// UIScenePick for scripts: ResetInput, its settings and callbacks as static properties, and
/// the delegate type UIScenePick.PickCallBack. Called by BindWorld.
void BindScenePick(lua_State* L);
