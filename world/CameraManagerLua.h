#pragma once

struct lua_State;

/// Binds CameraManager (docs/world.md lists the members).
void BindCameraManager(lua_State* L);
