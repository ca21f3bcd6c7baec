/*
 * Finds a skeleton's root, lists its bones and matches bone lists by object name. GetRootBone can
 * give the start for GetAllBones, whose flat list can then be searched by MatchBones or
 * MatchBonesByName. Names are read through NameOf, so a bone without an object counts as one with
 * an empty name. No state is kept between calls.
 */
#include "bundles/BoneTool.h"

#include <string>

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace {

// Adds the node before its children, so a parent precedes its descendants in the list. Names are
// not checked here, and node must not be null.
void AddSubtree(engine::Transform* node, std::vector<engine::Transform*>& out) {
    out.push_back(node);
    for (engine::Transform* child : node->children()) {
        AddSubtree(child, out);
    }
}

engine::Transform* FirstNamed(const std::vector<engine::Transform*>& bones, std::string_view name) {
    for (engine::Transform* bone : bones) {
        // The null test matters because NameOf gives an empty name for null, which would equal an
        // empty name being searched for and end the search early.
        if (bone != nullptr && BoneTool::NameOf(bone) == name) {
            return bone;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view BoneTool::NameOf(const engine::Transform* bone) {
    return bone != nullptr && bone->gameObject() != nullptr
               ? std::string_view(bone->gameObject()->name())
               : std::string_view();
}

engine::Transform* BoneTool::GetRootBone(engine::Transform* parent) {
    if (parent == nullptr) {
        return nullptr;
    }
    for (engine::Transform* child : parent->children()) {
        if (NameOf(child) == "Bip001") {
            return child;
        }
    }
    return nullptr;
}

std::vector<engine::Transform*> BoneTool::GetAllBones(engine::Transform* rootBone) {
    std::vector<engine::Transform*> bones;
    GetAllBones(rootBone, bones);
    return bones;
}

std::vector<engine::Transform*>& BoneTool::GetAllBones(engine::Transform* rootBone,
                                                       std::vector<engine::Transform*>& cache) {
    if (rootBone == nullptr) {
        return cache;
    }
    cache.push_back(rootBone);
    for (engine::Transform* child : rootBone->children()) {
        // The prefix filter covers direct children alone: a "weapon" node beneath "Bip001 Pelvis"
        // is taken along with it, while a "weapon" directly under the root is left out with its
        // whole subtree.
        if (NameOf(child).starts_with("Bip")) {
            AddSubtree(child, cache);
        }
    }
    return cache;
}

bool BoneTool::IsSameBoneStruct(const std::vector<engine::Transform*>& lefts,
                                const std::vector<engine::Transform*>& rights) {
    if (lefts.size() != rights.size()) {
        return false;
    }
    for (size_t i = 0; i < lefts.size(); ++i) {
        // Order counts: the names {A, B} and {B, A} differ, while a null entry equals a bone
        // without a name.
        if (NameOf(lefts[i]) != NameOf(rights[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<engine::Transform*>> BoneTool::MatchBones(
    const std::vector<engine::Transform*>& allBones,
    const std::vector<engine::Transform*>& referenceBones) {
    std::vector<engine::Transform*> matched;
    matched.reserve(referenceBones.size());
    // The result keeps the order and length of referenceBones, duplicates included, so index i
    // means the same bone name in both lists; one miss drops the partial result.
    for (engine::Transform* reference : referenceBones) {
        engine::Transform* bone =
            reference != nullptr ? FirstNamed(allBones, NameOf(reference)) : nullptr;
        if (bone == nullptr) {
            engine::Log::Warning("Match bones failed: ref bone = {}",
                                 reference != nullptr
                                     ? std::string(NameOf(reference)) + " (Transform)"
                                     : std::string("null"));
            return std::nullopt;
        }
        matched.push_back(bone);
    }
    return matched;
}

std::optional<std::vector<engine::Transform*>> BoneTool::MatchBonesByName(
    const std::vector<engine::Transform*>& allBones, const std::vector<std::string>& boneNames) {
    std::vector<engine::Transform*> matched;
    matched.reserve(boneNames.size());
    for (const std::string& name : boneNames) {
        engine::Transform* bone = FirstNamed(allBones, name);
        if (bone == nullptr) {
            engine::Log::Warning("Match bones by name failed: bone name = {}", name);
            return std::nullopt;
        }
        matched.push_back(bone);
    }
    return matched;
}
