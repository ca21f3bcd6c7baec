#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible platform classes: SDKBase and SDKImpl (the native SDK bridge) and
/// DebugTool (crash reporting and the log file), with their delegate types (docs/native.md).
void BindPlatform(lua_State* L);
