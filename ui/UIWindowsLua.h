#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible members of the host's own windows: UIMsgbox (with UIMsgbox.Style and
/// the delegate type UIMsgbox.MsgboxCallback), UILoading, UISmallLoading and UIBlackFade.
/// Called by BindUi after UIBase is bound.
void BindUiWindows(lua_State* L);
