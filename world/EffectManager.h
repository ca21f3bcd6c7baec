#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/core/Handle.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Transform.h"

#include "util/MonoSingleton.h"
#include "util/WaitForSignal.h"

/// Spawns visual effects from the effect bundles it is given, found by short name: at a
/// point, into a world node, onto a named bone or into a UI canvas (optionally clipped by a
/// UI mask). Every spawn makes a fresh instance; removal is timed self-destruction through
/// SM_destroyThis. Main thread.
class EffectManager : public MonoSingleton<EffectManager> {
    ENGINE_COMPONENT(EffectManager)

public:
    /// While set, every spawn gives an empty placeholder instead of the effect.
    bool hideEffects = false;

    /// Registers every asset of bundle, in the bundle's order, under its file name without
    /// folder and extension, exactly as listed (case-sensitive).
    ///
    /// An effect name that is already registered is an error the caller must act on: it
    /// is logged, registration stops at that asset (earlier names of this bundle stay
    /// registered) and false is returned. A null bundle is also refused with false.
    [[nodiscard]] bool AddSearchBundle(engine::AssetBundle* bundle);
    /// Whether the effect name is registered.
    bool IsExisted(std::string_view effect) const;
    /// The bundle registered for the effect, or nullptr (also once that bundle is gone).
    engine::AssetBundle* FindSearchBundle(std::string_view effect) const;
    /// Effect name → the bundle that holds it.
    const std::unordered_map<std::string, engine::Handle<engine::AssetBundle>>& searchBundles()
        const {
        return m_searchBundles;
    }

    /// Preloads the template; the same signal for the same name until Clear drops it once
    /// it holds a template. An empty or unknown name gives the shared done signal.
    std::shared_ptr<WaitForSignal> CacheAsync(const std::string& effect);
    /// A new instance of the effect under parent (none: the scene root) at the local
    /// position and rotation, scale 1, active; nullptr for an empty name. An unknown name or
    /// a template that does not load gives an empty placeholder named after the effect that
    /// removes itself after 60 s (with a warning). lifeTime > 0 (seconds) removes the effect
    /// then; 0 leaves it until pooled.
    engine::Transform* Spawn(const std::string& effect, const glm::vec3& pos, const glm::quat& dir,
                             engine::Transform* parent, float lifeTime);
    /// At the origin of the node under objTrans named boneName, unrotated (objTrans itself
    /// for an empty name, or, with a warning, when there is no such node).
    engine::Transform* SpawnToBone(const std::string& effect, engine::Transform* objTrans,
                                   const std::string& boneName, float lifeTime);
    /// Into the UI: layered and ordered just above the nearest canvas above parent (or on
    /// the layer of the nearest camera when there is no canvas).
    engine::Transform* SpawnToUI(const std::string& effect, const glm::vec3& pos,
                                 engine::Transform* parent, float lifeTime);
    /// As SpawnToUI, and drawn only inside the nearest UI mask above parent.
    engine::Transform* SpawnToMaskUI(const std::string& effect, const glm::vec3& pos,
                                     engine::Transform* parent, float lifeTime);
    /// Removes the node's object delay seconds from now (delay ≤ 0: on the next frame).
    void Pool(engine::Transform* trans, float delay = 0.0f);

    /// The effect name an asset of a bundle is registered under: the file name without
    /// folder and last extension ("fx/hit_01.prefab" → "hit_01").
    static std::string EffectName(std::string_view assetName);

    /// Drops the finished preloads that hold a template; loads still running, failed loads
    /// and the registered bundles stay.
    void Clear() override;

    /// Reusable renderer list, empty between calls.
    std::vector<engine::Renderer*> cacheRenders;
    /// The mask material given to a mask's image ("UI-ImageMask"), loaded on first use.
    std::shared_ptr<engine::Material> _MAT_ImageMask;
    /// The masked-particle shader ("UI/ParticleMask"), found on first use.
    std::shared_ptr<engine::Shader> _SHADER_ParticleMask;
    /// The property id of "_StencilComp" (0: not looked up yet).
    int32_t _ID_StencilComp = 0;

private:
    const std::shared_ptr<engine::Material>& ImageMaskMaterial();
    engine::Routine Preload(std::shared_ptr<engine::AssetBundleRequest> load,
                            std::shared_ptr<WaitForSignal> signal);

    std::unordered_map<std::string, engine::Handle<engine::AssetBundle>> m_searchBundles;
    std::unordered_map<std::string, std::string> m_assetNames;
    std::unordered_map<std::string, std::shared_ptr<WaitForSignal>> m_effectCaches;
};
