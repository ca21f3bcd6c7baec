#pragma once

struct lua_State;

/// Binds the engine's sound and particle classes: AudioClip, AudioSource, AudioListener,
/// ParticleSystem and QualitySettings.
void BindMedia(lua_State* L);
