#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible networking classes: GameNet.TcpClient and GameNet.Http with their
/// delegate types.
void BindNet(lua_State* L);
