#pragma once

#include <memory>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Transform.h"

namespace engine {

/// Draws a skinned mesh: each vertex follows the bones its bone weights name, bone i being
/// entry i of bones() with the mesh's bind pose i. A vertex without weights, or a weight
/// naming a bone that is missing or gone, follows the renderer's own transform for that
/// share. Bones in their bind placement draw the mesh as it was modelled.
class SkinnedMeshRenderer : public Renderer {
    ENGINE_COMPONENT(SkinnedMeshRenderer)

public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return m_mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }
    /// nullptr for a bone that has been destroyed.
    std::vector<Transform*> bones() const;
    void SetBones(const std::vector<Transform*>& bones);
    int boneCount() const { return static_cast<int>(m_bones.size()); }
    /// nullptr when none or destroyed.
    Transform* rootBone() const { return m_rootBone.Get(); }
    void SetRootBone(Transform* bone) { m_rootBone = bone; }

    /// The mesh's bounds about the root bone (or the renderer) as the mesh was modelled.
    Bounds bounds() const override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

private:
    std::shared_ptr<Mesh> m_mesh;
    std::vector<Handle<Transform>> m_bones;
    Handle<Transform> m_rootBone;
};

}  // namespace engine
