#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct BundleSpec;

/// Whether a content file is walkable geometry or its bake settings ("<scene>.walkable.obj",
/// ".walkable.gltf", ".walkable.glb", ".walkable.bin", "<scene>.navbake.json"): sources the
/// packer bakes, never packed themselves.
bool IsWalkableSource(const std::filesystem::path& file);

/// The world content of one bundle, once all its files are read: every animator controller
/// is checked against the bundle's clips, and every scene with walkable geometry beside it
/// is baked into "<scene>.navmesh" and given a NavMeshSurface object that loads it.
/// `sources` are the bundle's walkable sources on disk. false with the reason in *error.
bool AddWorldAssets(BundleSpec& bundle, const std::vector<std::filesystem::path>& sources,
                    std::string* error);
