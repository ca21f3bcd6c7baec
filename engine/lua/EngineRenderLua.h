#pragma once

#include "engine/lua/LuaInclude.h"

/// The render classes scripts see: cameras, renderers, materials, shaders, meshes, textures,
/// lights and snapshots.
void BindEngineRender(lua_State* L);
