#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/core/Handle.h"
#include "engine/scene/Transform.h"

#include "util/MonoSingleton.h"

/// Spawns visual effects from the effect bundles it is given, found by short name. So far
/// it keeps which bundle holds which effect, and a spawned effect is an empty placeholder
/// node named after it (effects are not drawn yet). Main thread.
class EffectManager : public MonoSingleton<EffectManager> {
    ENGINE_COMPONENT(EffectManager)

public:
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

    /// The effect name an asset of a bundle is registered under: the file name without
    /// folder and last extension ("fx/hit_01.prefab" → "hit_01").
    static std::string EffectName(std::string_view assetName);

    /// A node for the effect at a local position and rotation under parent (the world when
    /// none), destroyed after lifeTime seconds when lifeTime > 0. An unknown effect is a
    /// warning and still gives a placeholder node.
    engine::Transform* Spawn(std::string_view effect, const glm::vec3& localPosition,
                             const glm::quat& localRotation, engine::Transform* parent,
                             float lifeTime);
    /// Takes a spawned effect back (for now: destroys it).
    void Pool(engine::Transform* effect);

    /// Keeps the registered bundles, which are never unregistered.
    void Clear() override;

private:
    std::unordered_map<std::string, engine::Handle<engine::AssetBundle>> m_searchBundles;
};
