/*
 * Checks a bundle's animator controllers and bakes its walkable meshes into navigation assets.
 * Source files are first sorted by scene name into meshes and bake settings, then each mesh is
 * matched with its scene asset, read, baked, and linked by a NavMeshSurface object written into
 * the scene's JSON. Names are compared in lower case throughout, while the assets made keep the
 * scene's own spelling. The bundle is changed in place, scene by scene, so after a failure it may
 * already hold the results of earlier scenes and should not be used.
 */
#include "app/pack/WorldContent.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Fail.h"
#include "engine/nav/NavMeshBaker.h"
#include "engine/nav/NavMeshData.h"

#include "app/pack/ReleaseContent.h"
#include "app/pack/WalkableMesh.h"

namespace fs = std::filesystem;

namespace {

using engine::Fail;

// A view into the asset's bytes, not a copy: it ends with the asset and must not be used after its
// data is reassigned.
std::string_view Text(const PackedAsset& asset) {
    return {reinterpret_cast<const char*>(asset.data.data()), asset.data.size()};
}

std::string Lower(std::string s) {
    // The character goes in as unsigned because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The scene a walkable source belongs to: its name before ".walkable." or ".navbake.".
std::string SceneOf(const fs::path& file) {
    const std::string name = file.filename().string();
    for (const char* marker : {".walkable.", ".navbake."}) {
        // The search runs on a lower-case copy of the same length, so the position also fits the
        // original: "Town.Walkable.obj" gives "Town", with its case kept for messages.
        if (const size_t at = Lower(name).find(marker); at != std::string::npos) {
            return name.substr(0, at);
        }
    }
    return {};
}

// Works in two passes, because a controller may stand before its clips in the bundle. A clip that
// does not parse fails the bundle even if no controller uses it.
bool CheckControllers(const BundleSpec& bundle, std::string* error) {
    std::map<std::string, std::shared_ptr<const engine::AnimationClip>> clips;
    for (const PackedAsset& asset : bundle.assets) {
        if (asset.type == engine::AssetType::AnimationClip) {
            std::string why;
            auto clip = engine::AnimationClip::Parse(Text(asset), asset.name, &why);
            if (clip == nullptr) {
                return Fail(error, fmt::format("{}: {}", bundle.name, why));
            }
            clips[Lower(asset.name)] = std::move(clip);
        }
    }
    // Gives the controller parser null for a clip that this bundle lacks.
    const auto lookup =
        [&clips](std::string_view name) -> std::shared_ptr<const engine::AnimationClip> {
        const auto it = clips.find(Lower(std::string(name)));
        return it != clips.end() ? it->second : nullptr;
    };
    for (const PackedAsset& asset : bundle.assets) {
        if (asset.type == engine::AssetType::AnimatorController) {
            std::string why;
            if (engine::AnimatorController::Parse(Text(asset), asset.name, lookup, &why) ==
                nullptr) {
                return Fail(error, fmt::format("{}: {}", bundle.name, why));
            }
        }
    }
    return true;
}

// Appends the object that loads the mesh, unless the scene already carries a surface.
bool AddSurface(PackedAsset& scene, const std::string& meshName, std::string* error) {
    // The ordered JSON type keeps the keys in the order they were read, so writing the scene back
    // does not shuffle them.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(Text(scene), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("objects") ||
        !json["objects"].is_array()) {
        return Fail(error, fmt::format("{}: not a scene with an \"objects\" list", scene.name));
    }
    for (const auto& object : json["objects"]) {
        if (!object.is_object() || !object.contains("components") ||
            !object["components"].is_array()) {
            continue;
        }
        for (const auto& component : object["components"]) {
            // A surface already in the scene is left as it is, and the text is not rewritten. The
            // caller still adds the baked mesh to the bundle.
            if (component.is_object() && component.value("type", "") == "NavMeshSurface") {
                return true;
            }
        }
    }
    // The new object has one component, whose navMeshData field names the baked asset, such as
    // "Town.navmesh".
    json["objects"].push_back(
        {{"name", "NavMeshSurface"},
         {"components", {{{"type", "NavMeshSurface"}, {"fields", {{"navMeshData", meshName}}}}}}});
    const std::string text = json.dump(2);
    scene.data.assign(text.begin(), text.end());
    return true;
}

}  // namespace

bool IsWalkableSource(const fs::path& file) {
    const std::string name = Lower(file.filename().string());
    for (const char* ending :
         {".walkable.obj", ".walkable.gltf", ".walkable.glb", ".walkable.bin", ".navbake.json"}) {
        // The name must be longer than the ending, so a file called just ".navbake.json", with no
        // scene in front, does not count.
        if (name.size() > std::string_view(ending).size() && name.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

bool AddWorldAssets(BundleSpec& bundle, const std::vector<fs::path>& sources, std::string* error) {
    if (!CheckControllers(bundle, error)) {
        return false;
    }
    std::map<std::string, fs::path> meshes;    // scene (lower case) → geometry file
    std::map<std::string, fs::path> settings;  // scene (lower case) → bake settings file
    for (const fs::path& file : sources) {
        const std::string scene = Lower(SceneOf(file));
        const std::string name = Lower(file.filename().string());
        // A ".walkable.bin" file falls through both branches: it is the buffer of a glTF file,
        // which the glTF loader opens itself.
        if (name.ends_with(".navbake.json")) {
            settings[scene] = file;
        } else if (!name.ends_with(".walkable.bin")) {
            // Keys are in lower case, so "Town.walkable.obj" and "town.walkable.glb" collide here
            // rather than one quietly replacing the other.
            if (meshes.contains(scene)) {
                return Fail(error, fmt::format("{}: two walkable meshes for scene \"{}\"",
                                               bundle.name, SceneOf(file)));
            }
            meshes[scene] = file;
        }
    }
    // Settings with no mesh would otherwise go unnoticed, for instance after a misspelt scene
    // name, as the main loop goes by meshes only.
    for (const auto& [scene, file] : settings) {
        if (!meshes.contains(scene)) {
            return Fail(error, fmt::format("{}: bake settings without a walkable mesh",
                                           file.generic_string()));
        }
    }
    for (const auto& [scene, file] : meshes) {
        // Points into bundle.assets, and the push_back at the end of the pass may move that
        // storage. The scene is therefore looked up afresh for each mesh.
        PackedAsset* sceneAsset = nullptr;
        for (PackedAsset& asset : bundle.assets) {
            if (asset.type == engine::AssetType::Scene &&
                Lower(fs::path(asset.name).stem().string()) == scene) {
                sceneAsset = &asset;
            }
        }
        if (sceneAsset == nullptr) {
            return Fail(error, fmt::format("{}: a walkable mesh without its scene \"{}.scene\"",
                                           file.generic_string(), SceneOf(file)));
        }
        const auto found = settings.find(scene);
        // A scene without a settings file passes an empty path, which yields the default settings
        // and no areas.
        const auto bake =
            ReadWalkableBake(found != settings.end() ? found->second : fs::path(), error);
        if (!bake) {
            return false;
        }
        const auto geometry = ReadWalkableMesh(file, bake->areas, error);
        if (!geometry) {
            return false;
        }
        // Only the stem is used, so a scene asset "maps/Town.scene" gives "Town.navmesh", without
        // the folder.
        const std::string meshName = fs::path(sceneAsset->name).stem().string() + ".navmesh";
        std::string why;
        auto mesh = engine::NavMeshBaker::Bake(*geometry, bake->settings, meshName, &why);
        if (mesh == nullptr) {
            return Fail(error, fmt::format("{}: {}", file.generic_string(), why));
        }
        // Runs after the bake, so a mesh that fails to bake leaves its scene's text unchanged.
        if (!AddSurface(*sceneAsset, meshName, error)) {
            return false;
        }
        bundle.assets.push_back({meshName, engine::AssetType::NavMesh,
                                 engine::NavMeshData::Serialize(mesh->geometry())});
    }
    return true;
}
