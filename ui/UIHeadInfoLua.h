#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible members of the head-info panel (UIHeadInfo), the sprite animation
/// (ImageAnimation with its loads by name) and the image it plays on. Called by BindUi.
void BindUiHeadInfo(lua_State* L);
