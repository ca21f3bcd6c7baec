#pragma once

struct lua_State;

/// Binds the shadow pass: WPShadow, WPShadowSetting, WPShadowPlatform and ShadowAnitAliasing
/// (part of BindRender).
void BindWPShadow(lua_State* L);
