/*
 * Exposes sound, particle and quality settings to Lua scripts. BindMedia registers each class with
 * its properties and methods, using the engine's member functions directly in some places and
 * small free functions in others. Those functions keep no state of their own: they pass values on
 * to the object or to the engine's static settings, fill in defaults for optional arguments, and
 * show a particle system's start ranges as single numbers.
 */
#include "engine/lua/MediaLua.h"

#include <optional>

#include "engine/app/QualitySettings.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/lua/LuaClass.h"
#include "engine/particles/ParticleSystem.h"

namespace {

using engine::AudioSource;
using engine::ParticleSystem;

// ---- AudioSource ---------------------------------------------------------------------------

std::shared_ptr<engine::AudioClip> Clip(const AudioSource& s) {
    // Returned by value as an owning pointer, so the result stays valid even if the source is
    // given another clip meanwhile.
    return s.clip();
}
void SetClip(AudioSource& s, std::shared_ptr<engine::AudioClip> clip) {
    s.SetClip(std::move(clip));
}
void Play(AudioSource& s) {
    s.Play();
}
void PlayDelayed(AudioSource& s, float delay) {
    s.PlayDelayed(delay);
}
void Stop(AudioSource& s) {
    s.Stop();
}

float ListenerVolume() {
    // The volume is a static of the listener class, so no instance is passed and BindMedia
    // registers this pair as a static property.
    return engine::AudioListener::volume();
}
void SetListenerVolume(float volume) {
    engine::AudioListener::SetVolume(volume);
}

// ---- ParticleSystem ------------------------------------------------------------------------

// Scripts see the main module's values flat on the system.
#define VELDOR_PS_FIELD(Type, field)                  \
    Type Get_##field(const ParticleSystem& p) {       \
        return p.field;                               \
    }                                                 \
    void Set_##field(ParticleSystem& p, Type value) { \
        p.field = value;                              \
    }
// Each line makes two free functions, here Get_duration and Set_duration, which BindMedia names
// again when it registers the property. A new field therefore needs a line in both places, and its
// type must match the member's. The setters store the value as it comes, with no range check.
VELDOR_PS_FIELD(float, duration)
VELDOR_PS_FIELD(bool, loop)
VELDOR_PS_FIELD(float, startDelay)
VELDOR_PS_FIELD(glm::vec4, startColor)
VELDOR_PS_FIELD(float, simulationSpeed)
VELDOR_PS_FIELD(bool, useUnscaledTime)
VELDOR_PS_FIELD(int, maxParticles)
VELDOR_PS_FIELD(bool, emissionEnabled)
VELDOR_PS_FIELD(float, rateOverTime)
VELDOR_PS_FIELD(int, burstCount)
#undef VELDOR_PS_FIELD

float StartLifetime(const ParticleSystem& p) {
    // A range is read by its upper end: a lifetime between 1 and 3 seconds reads as 3. The size
    // and speed getters follow the same rule.
    return p.startLifetime.max;
}
void SetStartLifetime(ParticleSystem& p, float seconds) {
    // Both ends get the same value, so a write removes the random spread. Even storing back what
    // was just read does so: a range of 1 to 3 reads as 3 and becomes 3 to 3.
    p.startLifetime = {seconds, seconds};
}
float StartSize(const ParticleSystem& p) {
    return p.startSize.max;
}
void SetStartSize(ParticleSystem& p, float size) {
    p.startSize = {size, size};
}
float StartSpeed(const ParticleSystem& p) {
    return p.startSpeed.max;
}
void SetStartSpeed(ParticleSystem& p, float speed) {
    p.startSpeed = {speed, speed};
}
void PsPlay(ParticleSystem& p, std::optional<bool> withChildren) {
    // An empty optional counts as true here and in PsStop, PsClear and PsIsAlive, so the children
    // are included unless false is given.
    p.Play(withChildren.value_or(true));
}
void PsStop(ParticleSystem& p, std::optional<bool> withChildren, std::optional<bool> clear) {
    // The two defaults differ: with neither argument the children are stopped as well, but clear
    // is passed as false.
    p.Stop(withChildren.value_or(true), clear.value_or(false));
}
void PsClear(ParticleSystem& p, std::optional<bool> withChildren) {
    p.Clear(withChildren.value_or(true));
}
bool PsIsAlive(const ParticleSystem& p, std::optional<bool> withChildren) {
    return p.IsAlive(withChildren.value_or(true));
}

int QualityLevel() {
    return engine::QualitySettings::GetQualityLevel();
}
void SetQualityLevel(int level) {
    engine::QualitySettings::SetQualityLevel(level);
}

}  // namespace

void BindMedia(lua_State* L) {
    // A property given one function has a getter and no setter, so the clip's three values are
    // registered for reading only.
    LuaClass<engine::AudioClip>(L, "AudioClip")
        .Base<engine::Asset>()
        .Property<&engine::AudioClip::length>("length")
        .Property<&engine::AudioClip::channels>("channels")
        .Property<&engine::AudioClip::frequency>("frequency")
        .End();
    // The clip property goes through the free functions Clip and SetClip, while the other
    // properties point at members of AudioSource.
    LuaClass<AudioSource>(L, "AudioSource")
        .Base<engine::Component>()
        .Property<&Clip, &SetClip>("clip")
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Property<&AudioSource::loop, &AudioSource::SetLoop>("loop")
        .Property<&AudioSource::spatialBlend, &AudioSource::SetSpatialBlend>("spatialBlend")
        .Property<&AudioSource::minDistance, &AudioSource::SetMinDistance>("minDistance")
        .Property<&AudioSource::maxDistance, &AudioSource::SetMaxDistance>("maxDistance")
        .Property<&AudioSource::isPlaying>("isPlaying")
        .Property<&AudioSource::time>("time")
        .Extension<&Play>("Play")
        .Extension<&PlayDelayed>("PlayDelayed")
        .Extension<&Stop>("Stop")
        .End();
    LuaClass<engine::AudioListener>(L, "AudioListener")
        .Base<engine::Component>()
        .StaticProperty<&ListenerVolume, &SetListenerVolume>("volume")
        .End();
    // The registered strings are what scripts use, so the Ps prefix of the helpers stays inside
    // this code and PsPlay appears as Play.
    LuaClass<ParticleSystem>(L, "ParticleSystem")
        .Base<engine::Component>()
        .Property<&Get_duration, &Set_duration>("duration")
        .Property<&Get_loop, &Set_loop>("loop")
        .Property<&Get_startDelay, &Set_startDelay>("startDelay")
        .Property<&StartLifetime, &SetStartLifetime>("startLifetime")
        .Property<&StartSize, &SetStartSize>("startSize")
        .Property<&StartSpeed, &SetStartSpeed>("startSpeed")
        .Property<&Get_startColor, &Set_startColor>("startColor")
        .Property<&Get_simulationSpeed, &Set_simulationSpeed>("simulationSpeed")
        .Property<&Get_useUnscaledTime, &Set_useUnscaledTime>("useUnscaledTime")
        .Property<&Get_maxParticles, &Set_maxParticles>("maxParticles")
        .Property<&Get_emissionEnabled, &Set_emissionEnabled>("emissionEnabled")
        .Property<&Get_rateOverTime, &Set_rateOverTime>("rateOverTime")
        .Property<&Get_burstCount, &Set_burstCount>("burstCount")
        .Property<&ParticleSystem::isPlaying>("isPlaying")
        .Property<&ParticleSystem::isEmitting>("isEmitting")
        .Property<&ParticleSystem::particleCount>("particleCount")
        .Property<&ParticleSystem::time>("time")
        .Extension<&PsPlay>("Play")
        .Extension<&PsStop>("Stop")
        .Extension<&PsClear>("Clear")
        .Extension<&PsIsAlive>("IsAlive")
        .End();
    // No base is declared and each entry is static: the settings are reached through the class,
    // without an instance.
    LuaClass<engine::QualitySettings>(L, "QualitySettings")
        .Static<&QualityLevel>("GetQualityLevel")
        .Static<&SetQualityLevel>("SetQualityLevel")
        .StaticProperty<&engine::QualitySettings::antiAliasing,
                        &engine::QualitySettings::SetAntiAliasing>("antiAliasing")
        .End();
}
