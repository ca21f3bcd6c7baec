/*
 * Lets a renderer draw the mesh held by the filter on its own game object, looking it up at each
 * call instead of keeping a copy.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(MeshFilter, Component)
ENGINE_DEFINE_COMPONENT(MeshRenderer, Renderer)

void MeshFilter::ReadFields(const TemplateReader& reader) {
    // A template without this field leaves the current mesh in place.
    if (reader.Has("mesh")) {
        m_mesh = std::static_pointer_cast<Mesh>(reader.GetAsset("mesh", AssetType::Mesh));
    }
}

void MeshFilter::WriteFields(TemplateWriter& writer) const {
    writer.SetAsset("mesh", m_mesh.get());
}

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
    const auto* filter = gameObject()->GetComponent<MeshFilter>();
    return filter != nullptr ? filter->sharedMesh() : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const auto m = mesh();
    // Mesh bounds are in the mesh's own space, so they are moved into the world here.
    return m != nullptr ? m->bounds().Transformed(transform()->localToWorldMatrix())
                        : Renderer::bounds();
}

}  // namespace engine
