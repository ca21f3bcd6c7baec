/*
 * Turns a combine key into one merged character, step by step over several frames. Update waits
 * for the bundle, then stores a request for the skeleton and one or two for each part in a cache
 * that process and isDone read back. The first Instantiate after that runs Build, which merges the
 * parts into an inactive prefab owned by the cache; later calls copy this prefab or let Redress
 * put its mesh and materials on an existing character. The request and name lists of the cache run
 * in parallel: index i means the same part in all four.
 */
#include "bundles/AssetBundleLoadCombineOperation.h"

#include "engine/archive/AssetBundle.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"

#include "bundles/BoneTool.h"
#include "bundles/CombineLoadCache.h"
#include "bundles/StringHolder.h"

namespace {

constexpr const char* kRootModel = "#root";

float Progress(const std::shared_ptr<engine::AssetBundleRequest>& request) {
    return request != nullptr ? request->progress() : 0.0f;
}

// What a part template's skinned mesh renderer holds, read from the template itself (its
// first object, then the ones below, depth first) without making the part.
struct PartRenderer {
    // Kept apart from mesh, so that Build can report a renderer without a mesh differently from a
    // part without a renderer.
    bool found = false;
    std::shared_ptr<engine::Mesh> mesh;
    std::vector<std::shared_ptr<engine::Material>> materials;
};

// A node's own components are tried before its children, and the first match ends the whole search
// through the chain of true returns, even when its mesh is missing. After false, out is as it was.
bool FindInNode(const engine::Template::Json& node, const engine::Template& tree,
                PartRenderer& out) {
    static const engine::TemplateReader::PathMap kNoPaths;
    static const engine::Template::Json kNoFields = engine::Template::Json::object();
    if (auto components = node.find("components");
        components != node.end() && components->is_array()) {
        for (const auto& c : *components) {
            if (c.value("type", std::string()) != "SkinnedMeshRenderer") {
                continue;
            }
            const auto fields = c.find("fields");
            // A component without a fields entry is read through an empty object, since end() must
            // not be dereferenced.
            const engine::TemplateReader reader(fields != c.end() ? *fields : kNoFields, kNoPaths,
                                                &tree.assetSource());
            out.found = true;
            out.mesh = std::static_pointer_cast<engine::Mesh>(
                reader.GetAsset("mesh", engine::AssetType::Mesh));
            // The order is kept, because Build pairs material n with sub-mesh n.
            for (auto& m : reader.GetAssetList("materials", engine::AssetType::Material)) {
                out.materials.push_back(std::static_pointer_cast<engine::Material>(m));
            }
            return true;
        }
    }
    if (auto children = node.find("children"); children != node.end() && children->is_array()) {
        for (const auto& child : *children) {
            if (FindInNode(child, tree, out)) {
                return true;
            }
        }
    }
    return false;
}

// Searches below the first root alone, so the tree must have at least one root.
PartRenderer FindSkinnedRenderer(const engine::Template& tree) {
    PartRenderer renderer;
    FindInNode(tree.roots()[0], tree, renderer);
    return renderer;
}

}  // namespace

AssetBundleLoadCombineOperation::AssetBundleLoadCombineOperation(std::string bundleName,
                                                                 std::string combineKey)
    : AssetBundleLoadOperation(std::move(bundleName)), m_combineKey(std::move(combineKey)) {
    StringHolder::Register();
    auto& caches = CombineLoadCache::combineCaches();
    // Held weakly: the cache owns this operation through abOp, and a shared pointer back would
    // keep both alive for good. Without a cache for the key m_cache stays empty, and Update then
    // requests nothing.
    if (auto it = caches.find(m_combineKey); it != caches.end()) {
        m_cache = it->second;
    }
}

// For "body@red@x;head" the first pass takes characters 0 to 9; its '@' signs are at 4 and 8, so
// the model is "body" and the material the 8 - 4 - 1 = 3 characters "red". The second pass starts
// at 11 and gives "head" with an empty material, because substr up to npos takes the whole part.
std::vector<AssetBundleLoadCombineOperation::KeyPart>
AssetBundleLoadCombineOperation::ParseCombineKey(const std::string& combineKey) {
    std::vector<KeyPart> parts;
    size_t start = 0;
    // With <= instead of <, an empty key or a trailing ';' still yields a last part, whose model
    // name is empty.
    while (start <= combineKey.size()) {
        const size_t end = std::min(combineKey.find(';', start), combineKey.size());
        const std::string part = combineKey.substr(start, end - start);
        const size_t at = part.find('@');
        KeyPart p{part.substr(0, at), {}};
        if (at != std::string::npos) {
            const size_t second = part.find('@', at + 1);
            p.material = part.substr(
                at + 1, second == std::string::npos ? std::string::npos : second - at - 1);
        }
        parts.push_back(std::move(p));
        start = end + 1;
    }
    return parts;
}

// Returns true while the bundle or one of its dependencies is not open yet. The frame that finds
// it open makes all requests at once and returns false, which takes the operation off the
// manager's list. A rootRequest already set means that this has happened, so the requests are
// never doubled.
bool AssetBundleLoadCombineOperation::Update() {
    const auto cache = m_cache.lock();
    // An unloaded operation loads nothing more, and one without its cache has nowhere to.
    if (m_isUnloaded || cache == nullptr || cache->rootRequest != nullptr) {
        return false;
    }
    engine::AssetBundle* bundle = LookUp();
    if (bundle == nullptr) {
        return true;
    }
    // Comes before the parts, because process and isDone take a null rootRequest to mean that
    // nothing has been requested yet.
    cache->rootRequest = bundle->LoadAssetAsync(kRootModel, engine::AssetType::Template);
    if (cache->rootRequest == nullptr) {
        // The error makes isDone true, so a waiting routine resumes instead of hanging, and it
        // tells LoadCombineAsync to replace this operation at the next request for the key.
        m_downloadingError = "not contain model root";
        engine::Log::Warning("AssetBundle {} {}", m_assetBundleName, *m_downloadingError);
        return false;
    }
    for (const KeyPart& part : ParseCombineKey(m_combineKey)) {
        auto model = bundle->LoadAssetAsync(part.model, engine::AssetType::Template);
        // A part missing from the bundle is dropped before any list grows; the remaining parts
        // still make a model.
        if (model == nullptr) {
            engine::Log::Warning("AssetBundle {} not contain model {}", m_assetBundleName,
                                 part.model);
            continue;
        }
        cache->modelRequests.push_back(std::move(model));
        cache->modelNames.push_back(part.model);
        // Null and nullopt hold the place of a material, so that the four lists stay equally long.
        // They are replaced below once a material request exists, so a set name implies a non-null
        // request, which Build relies on.
        cache->matRequests.push_back(nullptr);
        cache->matNames.push_back(std::nullopt);
        if (!part.material.empty()) {
            if (auto material =
                    bundle->LoadAssetAsync(part.material, engine::AssetType::Material)) {
                cache->matRequests.back() = std::move(material);
                cache->matNames.back() = part.material;
            } else {
                engine::Log::Warning("AssetBundle {} not contain mat {}", m_assetBundleName,
                                     part.material);
            }
        }
    }
    return false;
}

float AssetBundleLoadCombineOperation::process() {
    const float bundlePart = 0.5f * m_wwwProcess;
    const auto cache = m_cache.lock();
    if (cache == nullptr || cache->rootRequest == nullptr) {
        return bundlePart;
    }
    // With no parts the skeleton takes the whole second half, which also keeps the division below
    // away from zero.
    if (cache->modelRequests.empty()) {
        return bundlePart + 0.5f * cache->rootRequest->progress();
    }
    const float share = 0.2f / static_cast<float>(cache->modelRequests.size());
    float total = bundlePart + 0.1f * cache->rootRequest->progress();
    for (size_t i = 0; i < cache->modelRequests.size(); ++i) {
        total += share * Progress(cache->modelRequests[i]);
        if (cache->matRequests[i] != nullptr) {
            total += share * cache->matRequests[i]->progress();
        }
    }
    return total;
}

// Done means that waiting is over, not that a model can be made: an unloaded or failed operation
// is done too. Otherwise the skeleton and each part's requests must have finished.
bool AssetBundleLoadCombineOperation::isDone() {
    if (m_isUnloaded) {
        return true;
    }
    if (m_downloadingError) {
        engine::Log::Error("{}: {}", *m_downloadingError, m_assetBundleName);
        return true;
    }
    const auto cache = m_cache.lock();
    if (cache == nullptr || cache->rootRequest == nullptr || !cache->rootRequest->isDone()) {
        return false;
    }
    for (size_t i = 0; i < cache->modelRequests.size(); ++i) {
        // Needs no null test for the model, since Update stores a model request only when there is
        // one; the material entry may be null.
        if (!cache->modelRequests[i]->isDone() ||
            (cache->matRequests[i] != nullptr && !cache->matRequests[i]->isDone())) {
            return false;
        }
    }
    return true;
}

// The first successful call pays for the merge, later ones reuse the prefab. When old cannot be
// re-dressed the caller gets a new object and old is left in the scene, neither changed nor
// destroyed.
engine::GameObject* AssetBundleLoadCombineOperation::Instantiate(engine::GameObject* old) {
    const auto cache = m_cache.lock();
    // After Unload the cache is gone: a build now would belong to nobody.
    if (m_isUnloaded || cache == nullptr || !isDone()) {
        engine::Log::Warning("AssetBundle {} model {} is not load done", m_assetBundleName,
                             m_combineKey);
        return nullptr;
    }
    // Build sets the prefab after its last failing return, so a failed build leaves it empty and
    // the next call tries again.
    if (!cache->prefab && !Build(*cache)) {
        return nullptr;
    }
    // Handing out a model counts as use of the cache, just as asking for its operation does in
    // LoadCombineAsync.
    cache->lastRefTime = engine::Time::realtimeSinceStartup();
    if (old != nullptr && !old->isDestroying()) {
        if (engine::GameObject* dressed = Redress(*cache, *old)) {
            return dressed;
        }
    }
    engine::GameObject* copy = engine::Instantiate(*cache->prefab.Get());
    if (copy == nullptr) {
        return nullptr;
    }
    // The prefab is kept inactive by Build, so a copy that comes out inactive too is switched on
    // here.
    if (!copy->activeSelf()) {
        copy->SetActive(true);
    }
    cache->instances.emplace_back(copy);
    return copy;
}

// All checks come before the first setter, so a null result leaves old exactly as it was and
// Instantiate can fall back on a copy. The caller must have made sure that the prefab exists.
engine::GameObject* AssetBundleLoadCombineOperation::Redress(CombineLoadCache& cache,
                                                             engine::GameObject& old) {
    engine::GameObject* prefab = cache.prefab.Get();
    auto* source = prefab->GetComponent<engine::SkinnedMeshRenderer>();
    auto* target = old.GetComponent<engine::SkinnedMeshRenderer>();
    if (source == nullptr || target == nullptr) {
        return nullptr;
    }
    const auto oldBones = BoneTool::GetAllBones(BoneTool::GetRootBone(old.transform()));
    if (!BoneTool::IsSameBoneStruct(oldBones, BoneTool::GetAllBones(cache.rootBone.Get()))) {
        return nullptr;
    }
    // The bones of source are transforms inside the prefab. The renderer of old has to follow its
    // own skeleton, so the list is matched against oldBones before it is set.
    auto bones = BoneTool::MatchBones(oldBones, source->bones());
    if (!bones) {
        return nullptr;
    }
    target->SetSharedMesh(source->sharedMesh());
    target->SetSharedMaterials(source->sharedMaterials());
    target->SetBones(*bones);
    return &old;
}

// Needs finished requests, which Instantiate checks through isDone. Fails only when the skeleton
// cannot be made; a part that lacks something is logged or skipped and the rest is merged, so true
// may also mean a model with fewer parts than the key names.
bool AssetBundleLoadCombineOperation::Build(CombineLoadCache& cache) {
    const auto root =
        cache.rootRequest != nullptr
            ? std::dynamic_pointer_cast<engine::TemplateAsset>(cache.rootRequest->asset())
            : nullptr;
    if (root == nullptr || root->tree() == nullptr) {
        engine::Log::Warning("AssetBundle {} not contain model root", m_assetBundleName);
        return false;
    }
    engine::GameObject* prefab = engine::Instantiate(*root->tree());
    if (prefab == nullptr) {
        engine::Log::Warning("AssetBundle {} not contain model root", m_assetBundleName);
        return false;
    }
    // The prefab is a real scene object: inactive so that it does not appear as a character, and
    // exempt from scene changes so that it lasts as long as the cache wants it.
    prefab->SetActive(false);
    prefab->SetName(m_combineKey);
    engine::DontDestroyOnLoad(prefab);
    cache.prefab = prefab;
    cache.rootBone = BoneTool::GetRootBone(prefab->transform());

    // The lists of one build are its own: a build started from a hook inside this one
    // cannot mix its parts into these.
    std::vector<engine::CombineInstance> combineInstances;
    std::vector<std::shared_ptr<engine::Material>> materials;
    std::vector<engine::Transform*> bones;
    const std::vector<engine::Transform*> skeleton = BoneTool::GetAllBones(cache.rootBone.Get());
    engine::AssetBundle* bundle = assetBundle();
    for (size_t i = 0; i < cache.modelRequests.size(); ++i) {
        const std::string& model = cache.modelNames[i];
        // The cast gives null both for a request without an asset and for an asset of another
        // type, so one test covers the two.
        const auto asset =
            std::dynamic_pointer_cast<engine::TemplateAsset>(cache.modelRequests[i]->asset());
        if (asset == nullptr || asset->tree() == nullptr) {
            engine::Log::Warning("AssetBundle {} not contain model {}", m_assetBundleName, model);
            continue;
        }
        const std::string holderName = model + "_bonenames";
        // Loaded on the spot, so isDone does not wait for it. For the model "body" the asset is
        // "body_bonenames". If the bundle can no longer be looked up, holder is null and the part
        // is skipped.
        const auto holder =
            bundle != nullptr ? bundle->LoadAsset<StringHolder>(holderName, engine::AssetType::Data)
                              : nullptr;
        if (holder == nullptr) {
            engine::Log::Warning("AssetBundle {} not contain bonenames {}", m_assetBundleName,
                                 holderName);
            continue;
        }
        const PartRenderer renderer = FindSkinnedRenderer(*asset->tree());
        if (!renderer.found) {
            engine::Log::Warning("AssetBundle {} not contain SkinnedMeshRenderer in model {}",
                                 m_assetBundleName, model);
            continue;
        }
        const auto& mesh = renderer.mesh;
        if (mesh == nullptr) {
            engine::Log::Warning("AssetBundle {} not contain Mesh in SkinnedMeshRenderer {}",
                                 m_assetBundleName, model);
            continue;
        }
        // The bones first: a part whose bones do not all match is left out whole, so the
        // bone list stays in step with the meshes' bind poses.
        auto partBones = BoneTool::MatchBonesByName(skeleton, holder->content);
        if (!partBones) {
            continue;
        }
        // Bones and bind poses pair up by position, so 19 names for 20 poses would shift or drop a
        // bone; such a part is left out.
        if (partBones->size() != mesh->bindposes().size()) {
            engine::Log::Warning("AssetBundle {} model {}: {} bone names for {} bind poses",
                                 m_assetBundleName, model, partBones->size(),
                                 mesh->bindposes().size());
            continue;
        }
        std::shared_ptr<engine::Material> requested;
        const bool wantsOwn = cache.matNames[i].has_value();
        if (wantsOwn) {
            // The request is not null here, because Update sets the name and the request together.
            // If it ended without an asset, the part keeps its own materials.
            if (const auto asset = cache.matRequests[i]->asset()) {
                requested = std::dynamic_pointer_cast<engine::Material>(asset);
            } else {
                engine::Log::Warning("AssetBundle {} not contain mat {}", m_assetBundleName,
                                     *cache.matNames[i]);
            }
        }
        const bool useRequested = wantsOwn && cache.matRequests[i]->asset() != nullptr;
        // One material for each sub-mesh entry, so that sub-meshes and materials stay paired:
        // the requested one, else the part's own for that sub-mesh (its last past its list).
        for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
            combineInstances.push_back({mesh, sub});
            if (useRequested) {
                materials.push_back(requested);
            } else if (!renderer.materials.empty()) {
                // With three sub-meshes and two materials the indices are 0, 1 and min(2, 1) = 1.
                materials.push_back(renderer.materials[std::min(static_cast<size_t>(sub),
                                                                renderer.materials.size() - 1)]);
            } else {
                materials.push_back(nullptr);
            }
        }
        // Added once for each part, not for each sub-mesh, and after every check has passed. Parts
        // with 20 and 5 bones give 25 entries, the second part starting at 20; a bone used by both
        // is listed twice.
        bones.insert(bones.end(), partBones->begin(), partBones->end());
    }

    auto* target = prefab->GetComponent<engine::SkinnedMeshRenderer>();
    if (target == nullptr) {
        engine::Log::Warning("AssetBundle {} not contain SkinnedMeshRenderer in model {}",
                             m_assetBundleName, kRootModel);
        target = prefab->AddComponent<engine::SkinnedMeshRenderer>();
    }
    // Every sub-mesh is pushed above, so a single instance means one mesh with a single sub-mesh,
    // which can be used as it is. No instance at all takes the other branch and gives a mesh
    // combined from nothing.
    if (combineInstances.size() == 1) {
        target->SetSharedMesh(combineInstances.front().mesh);
    } else {
        auto combined = std::make_shared<engine::Mesh>(CombineLoadCache::DynamicMeshName);
        // The materials list has one entry for each instance, so the instances must remain
        // separate sub-meshes in the result.
        combined->CombineMeshes(combineInstances, false, false);
        target->SetSharedMesh(std::move(combined));
    }
    target->SetSharedMaterials(std::move(materials));
    target->SetBones(bones);
    target->SetRootBone(cache.rootBone.Get());
    return true;
}
