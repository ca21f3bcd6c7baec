/*
 * Exposes the sound and effect managers to Lua through small free functions that BindEffects
 * registers. Each wrapper takes the manager as its first parameter, fills in the arguments a
 * script left out and forwards the call, so the defaults scripts see are decided here rather than
 * in the managers. Scripts reach the managers through the static instance property and call the
 * members on it. No state is kept in between.
 */
#include "world/EffectsLua.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaTypes.h"

#include "world/AudioManager.h"
#include "world/EffectManager.h"

namespace {

// ---- AudioManager --------------------------------------------------------------------------

AudioManager* AudioInstance() {
    return AudioManager::instance();
}
// An omitted delay becomes 0. The wrapper is needed because std::optional marks the argument as
// one a script may leave out, which the manager's own signature does not.
engine::AudioSource* PlaySE(AudioManager& a, std::string name, glm::vec3 pos,
                            std::optional<float> delay) {
    return a.PlaySE(name, pos, delay.value_or(0.0f));
}
void PlayUISE(AudioManager& a, std::string name, std::optional<float> delay) {
    a.PlayUISE(name, delay.value_or(0.0f));
}
// Leaving out canReplace means false, so a script has to ask for replacement explicitly. The delay
// comes after it, so a script that wants only a delay still has to fill the canReplace position.
bool PlayUniqueSE(AudioManager& a, std::string name, int group, glm::vec3 pos,
                  std::optional<bool> canReplace, std::optional<float> delay) {
    return a.PlayUniqueSE(name, group, pos, canReplace.value_or(false), delay.value_or(0.0f));
}
bool PlayUniqueUISE(AudioManager& a, std::string name, int group, std::optional<bool> canReplace,
                    std::optional<float> delay) {
    return a.PlayUniqueUISE(name, group, canReplace.value_or(false), delay.value_or(0.0f));
}
std::shared_ptr<WaitForSignal> PlayBgAsync(AudioManager& a, std::string name) {
    return a.PlayBgAsync(name);
}
bool Contains(const AudioManager& a, std::string name) {
    return a.Contains(name);
}
void AudioAddSearchBundle(AudioManager& a, engine::AssetBundle* bundle) {
    a.AddSearchBundle(bundle);
}
// Named apart from EffectClear because both sit in one namespace: two overloads under a single
// name would make the function pointer given to Extension ambiguous. The two AddSearchBundle
// wrappers differ for the same reason.
void AudioClear(AudioManager& a) {
    a.Clear();
}

// ---- EffectManager -------------------------------------------------------------------------

EffectManager* EffectInstance() {
    return EffectManager::instance();
}
// The glm constructor takes w first, so 1, 0, 0, 0 is the identity, meaning no rotation.
glm::quat Rotation(std::optional<glm::quat> dir) {
    return dir.value_or(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}
// A name registered twice is the script's error, as it is start-up's.
void EffectAddSearchBundle(EffectManager& e, engine::AssetBundle* bundle) {
    // The C++ result is nodiscard and a script could ignore a returned false, so failure becomes a
    // script error. Effects registered before the failing asset remain usable.
    if (!e.AddSearchBundle(bundle)) {
        throw LuaScriptError(
            "EffectManager.AddSearchBundle: the bundle's effects could not all be "
            "registered (see the log)");
    }
}
bool IsExisted(const EffectManager& e, std::string effect) {
    return e.IsExisted(effect);
}
// The signal is shared with the manager's cache, so one that is still held stays valid after Clear
// drops the cache entry.
std::shared_ptr<WaitForSignal> CacheAsync(EffectManager& e, std::string effect) {
    return e.CacheAsync(effect);
}
// The optional rotation stands before parent and lifeTime, so a script passing those must fill its
// place, with nil for no rotation. An omitted lifeTime becomes 0, which sets no timed removal.
engine::Transform* Spawn(EffectManager& e, std::string effect, glm::vec3 pos,
                         std::optional<glm::quat> dir, engine::Transform* parent,
                         std::optional<float> lifeTime) {
    return e.Spawn(effect, pos, Rotation(dir), parent, lifeTime.value_or(0.0f));
}
// The bone name is not optional; an empty string attaches the effect to obj itself.
engine::Transform* SpawnToBone(EffectManager& e, std::string effect, engine::Transform* obj,
                               std::string bone, std::optional<float> lifeTime) {
    return e.SpawnToBone(effect, obj, bone, lifeTime.value_or(0.0f));
}
engine::Transform* SpawnToUI(EffectManager& e, std::string effect, glm::vec3 pos,
                             engine::Transform* parent, std::optional<float> lifeTime) {
    return e.SpawnToUI(effect, pos, parent, lifeTime.value_or(0.0f));
}
engine::Transform* SpawnToMaskUI(EffectManager& e, std::string effect, glm::vec3 pos,
                                 engine::Transform* parent, std::optional<float> lifeTime) {
    return e.SpawnToMaskUI(effect, pos, parent, lifeTime.value_or(0.0f));
}
// Without a delay the value is 0, which EffectManager::Pool treats as removal on the next frame.
void Pool(EffectManager& e, engine::Transform* trans, std::optional<float> delay) {
    e.Pool(trans, delay.value_or(0.0f));
}
// hideEffects is a plain field, so this getter and the setter below give Property the pair of
// functions it is registered with.
bool HideEffects(const EffectManager& e) {
    return e.hideEffects;
}
void SetHideEffects(EffectManager& e, bool hide) {
    e.hideEffects = hide;
}
void EffectClear(EffectManager& e) {
    e.Clear();
}

}  // namespace

// The string in each entry is the name scripts use, so renaming a wrapper is harmless while
// changing a string breaks scripts. Tuning values of AudioManager are static properties on the
// class; volumes and switches belong to the instance.
void BindEffects(lua_State* L) {
    LuaClass<AudioManager>(L, "AudioManager")
        .Base<engine::Behaviour>()
        .StaticProperty<&AudioInstance>("instance")
        .StaticProperty<&AudioManager::min3dSeDis, &AudioManager::SetMin3dSeDis>("min3dSeDis")
        .StaticProperty<&AudioManager::max3dSeDis, &AudioManager::SetMax3dSeDis>("max3dSeDis")
        .StaticProperty<&AudioManager::maxSePoolSize, &AudioManager::SetMaxSePoolSize>(
            "maxSePoolSize")
        .StaticProperty<&AudioManager::minGapSameSe, &AudioManager::SetMinGapSameSe>("minGapSameSe")
        .StaticProperty<&AudioManager::minDisSameSe, &AudioManager::SetMinDisSameSe>("minDisSameSe")
        .Property<&AudioManager::globalEnable, &AudioManager::SetGlobalEnable>("globalEnable")
        .Property<&AudioManager::seVolume, &AudioManager::SetSeVolume>("seVolume")
        .Property<&AudioManager::seEnable, &AudioManager::SetSeEnable>("seEnable")
        .Property<&AudioManager::bgVolume, &AudioManager::SetBgVolume>("bgVolume")
        .Property<&AudioManager::bgEnable, &AudioManager::SetBgEnable>("bgEnable")
        .Extension<&AudioAddSearchBundle>("AddSearchBundle")
        .Extension<&AudioClear>("Clear")
        .Extension<&PlayBgAsync>("PlayBgAsync")
        .Extension<&Contains>("Contains")
        .Extension<&PlaySE>("PlaySE")
        .Extension<&PlayUISE>("PlayUISE")
        .Extension<&PlayUniqueSE>("PlayUniqueSE")
        .Extension<&PlayUniqueUISE>("PlayUniqueUISE")
        .End();
    LuaClass<EffectManager>(L, "EffectManager")
        .Base<engine::Behaviour>()
        .StaticProperty<&EffectInstance>("instance")
        .Property<&HideEffects, &SetHideEffects>("hideEffects")
        .Extension<&EffectAddSearchBundle>("AddSearchBundle")
        .Extension<&IsExisted>("IsExisted")
        .Extension<&CacheAsync>("CacheAsync")
        .Extension<&Spawn>("Spawn")
        .Extension<&SpawnToBone>("SpawnToBone")
        .Extension<&SpawnToUI>("SpawnToUI")
        .Extension<&SpawnToMaskUI>("SpawnToMaskUI")
        .Extension<&Pool>("Pool")
        .Extension<&EffectClear>("Clear")
        .End();
}
