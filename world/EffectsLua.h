#pragma once

struct lua_State;

/// Binds the effect and sound services scripts see: AudioManager and EffectManager
/// (docs/world.md lists the members).
void BindEffects(lua_State* L);
