#pragma once

struct lua_State;

/// Binds the render extras scripts see: Layer, LineRenderSetting, SpinWithMouseCamera,
/// MathTool and the shadow pass (docs/render.md lists the members).
void BindRender(lua_State* L);
