#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/nav/NavMeshBaker.h"

/// A scene's walkable geometry as the content folder holds it: a Wavefront OBJ or a glTF
/// (.gltf with its buffers, or .glb) file. Each triangle takes the navigation area that
/// `areas` gives its object, group, node or mesh name (0, walkable ground, otherwise).
/// std::nullopt with the reason in *error for a file that cannot be read or has no triangles.
std::optional<engine::WalkableGeometry> ReadWalkableMesh(const std::filesystem::path& file,
                                                         const std::map<std::string, int>& areas,
                                                         std::string* error);

/// The bake settings file of a scene: NavMeshBakeSettings' keys and "areas" (name → area,
/// 0 to 15). Missing file: the defaults.
struct WalkableBake {
    engine::NavMeshBakeSettings settings;
    std::map<std::string, int> areas;
};
std::optional<WalkableBake> ReadWalkableBake(const std::filesystem::path& file, std::string* error);
