#pragma once

#include "engine/lua/LuaInclude.h"

/// The script-visible members of the tweens TweenBezier and TweenRect, the tween triggers
/// PlayTween and ToggleTween, and the interaction widgets. Called by BindUiWidgets.
void BindUiWidgetKit(lua_State* L);
