#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class Transform;
}

/// Finds and matches bones by name: the skinned model combining's helpers. Bones are the
/// transforms of a skeleton, named by their objects.
class BoneTool {
public:
    /// The direct child named "Bip001", or nullptr.
    static engine::Transform* GetRootBone(engine::Transform* parent);
    /// Appends the root bone and then, for each of its direct children whose name begins
    /// with "Bip", that child and everything below it, depth first (inactive ones too); the
    /// list is cache when given, else a new one. Nothing for a null root bone.
    static std::vector<engine::Transform*> GetAllBones(engine::Transform* rootBone);
    static std::vector<engine::Transform*>& GetAllBones(engine::Transform* rootBone,
                                                        std::vector<engine::Transform*>& cache);
    /// Equal counts and equal names position by position.
    static bool IsSameBoneStruct(const std::vector<engine::Transform*>& lefts,
                                 const std::vector<engine::Transform*>& rights);
    /// Each reference bone replaced by the first of allBones with its name; std::nullopt
    /// with the warning "Match bones failed: ref bone = <bone>" when one has no match.
    static std::optional<std::vector<engine::Transform*>> MatchBones(
        const std::vector<engine::Transform*>& allBones,
        const std::vector<engine::Transform*>& referenceBones);
    /// For each name, the first bone of that name; std::nullopt with the warning "Match bones
    /// by name failed: bone name = <name>" when one is missing.
    static std::optional<std::vector<engine::Transform*>> MatchBonesByName(
        const std::vector<engine::Transform*>& allBones, const std::vector<std::string>& boneNames);

    /// A bone's name ("" for none).
    static std::string_view NameOf(const engine::Transform* bone);
};
