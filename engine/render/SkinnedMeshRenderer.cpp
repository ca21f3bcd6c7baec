/*
 * Keeps a mesh, an ordered bone list and a root bone, and carries them to and from templates.
 * Bones are held as handles and looked up at each use, so a destroyed one reads as nullptr.
 * ReadFields and WriteFields mirror each other, translating between the Transforms kept here and
 * the GameObjects that templates refer to.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(SkinnedMeshRenderer, Renderer)

std::vector<Transform*> SkinnedMeshRenderer::bones() const {
    std::vector<Transform*> out;
    out.reserve(m_bones.size());
    for (const auto& bone : m_bones) {
        out.push_back(bone.Get());
    }
    return out;
}

void SkinnedMeshRenderer::SetBones(const std::vector<Transform*>& bones) {
    m_bones.assign(bones.begin(), bones.end());
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (m_mesh == nullptr) {
        return Renderer::bounds();
    }
    return m_mesh->bounds().Transformed(transform()->localToWorldMatrix());
}

void SkinnedMeshRenderer::ReadFields(const TemplateReader& reader) {
    Renderer::ReadFields(reader);
    // A key that is absent leaves the current value alone; one that is present replaces it, even
    // with nullptr.
    if (reader.Has("mesh")) {
        m_mesh = std::static_pointer_cast<Mesh>(reader.GetAsset("mesh", AssetType::Mesh));
    }
    if (reader.Has("bones")) {
        m_bones.clear();
        for (GameObject* go : reader.GetObjectList("bones")) {
            m_bones.emplace_back(go != nullptr ? go->transform() : nullptr);
        }
    }
    if (reader.Has("rootBone")) {
        GameObject* root = reader.GetObject("rootBone");
        m_rootBone = root != nullptr ? root->transform() : nullptr;
    }
}

void SkinnedMeshRenderer::WriteFields(TemplateWriter& writer) const {
    Renderer::WriteFields(writer);
    writer.SetAsset("mesh", m_mesh.get());
    std::vector<const GameObject*> bones;
    for (const auto& bone : m_bones) {
        const Transform* t = bone.Get();
        // A dead bone keeps its slot as nullptr, because vertex weights name bones by index: in
        // the list A, dead, C, dropping the middle one would turn bone 2 into bone 1.
        bones.push_back(t != nullptr ? t->gameObject() : nullptr);
    }
    if (!bones.empty()) {
        writer.SetObjectList("bones", bones);
    }
    if (const Transform* root = m_rootBone.Get()) {
        writer.SetObject("rootBone", root->gameObject());
    }
}

}  // namespace engine
