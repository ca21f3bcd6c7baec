#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/pack/ReleaseContent.h"

/// Turns a glTF 2.0 model of a bundle folder (a .gltf with its buffers and images beside it,
/// or a .glb) into assets of that bundle: meshes, materials, textures, templates and, for a
/// skinned model, the skeleton "#root", one template per part and each part's bone names
/// (docs/models.md).
class GltfImport {
public:
    struct Output {
        std::vector<PackedAsset> assets;
        /// Files beside the model that it reads (buffers, images): they are not packed again.
        std::set<std::string> usedFiles;
    };

    /// false, with the reason in *error (naming the file), for a model that cannot be
    /// imported exactly.
    static bool Import(const std::filesystem::path& file, Output& out, std::string* error);
};
