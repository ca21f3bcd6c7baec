#pragma once

struct lua_State;

/// Binds the world classes scripts drive characters through: Unit, MotionHash and
/// NavMeshTool, with the engine's Animator, NavMeshAgent and MotionBase records they hand
/// out (docs/world.md lists the members).
void BindWorld(lua_State* L);
