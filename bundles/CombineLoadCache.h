#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {
class AssetBundleRequest;
class GameObject;
class Transform;
}  // namespace engine

class AssetBundleLoadCombineOperation;

/// What one combine key has loaded and built: its operation (holding the bundle
/// references), the loads of the skeleton, the parts and their materials, the combined
/// template and the copies handed out. The caches are the client's, one per key.
class CombineLoadCache {
public:
    /// Name of a mesh the combining made (and destroys with its cache).
    static constexpr const char* DynamicMeshName = "dynamic_combine";

    /// The client's caches by combine key.
    static std::map<std::string, std::shared_ptr<CombineLoadCache>>& combineCaches();
    /// obsoleteTime <= 0: unloads every cache; otherwise those CheckObsolete finds obsolete.
    static void Clear(float obsoleteTime);

    /// Forgets copies that are gone; obsolete when none is left and more than obsoleteTime
    /// real seconds have passed since the last request or use.
    bool CheckObsolete(float obsoleteTime);
    /// Destroys the combined template (and its mesh when the combining made it), unloads the
    /// operation and forgets the copies.
    void Unload();

    std::shared_ptr<AssetBundleLoadCombineOperation> abOp;
    std::shared_ptr<engine::AssetBundleRequest> rootRequest;
    /// One entry per accepted part; a material entry is none when the part has no material
    /// or it could not be requested.
    std::vector<std::shared_ptr<engine::AssetBundleRequest>> modelRequests;
    std::vector<std::shared_ptr<engine::AssetBundleRequest>> matRequests;
    std::vector<std::string> modelNames;
    std::vector<std::optional<std::string>> matNames;
    engine::Handle<engine::GameObject> prefab;
    engine::Handle<engine::Transform> rootBone;
    /// Real seconds since start-up.
    float lastRefTime = 0.0f;
    std::vector<engine::Handle<engine::GameObject>> instances;
};
