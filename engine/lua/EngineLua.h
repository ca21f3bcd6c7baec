#pragma once

#include "engine/lua/LuaInclude.h"

/// The engine classes: objects, scene objects, components, transforms, time, application,
/// screen and the log.
void BindEngine(lua_State* L);
