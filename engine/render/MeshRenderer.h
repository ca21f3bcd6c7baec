#pragma once

#include <memory>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

/// Holds the mesh its object's mesh renderer draws.
class MeshFilter : public Component {
    ENGINE_COMPONENT(MeshFilter)

public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return m_mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    std::shared_ptr<Mesh> m_mesh;
};

/// Draws the mesh of the mesh filter on its object with the object's transform.
class MeshRenderer : public Renderer {
    ENGINE_COMPONENT(MeshRenderer)

public:
    /// The mesh filter's mesh, or nullptr.
    std::shared_ptr<Mesh> mesh() const;
    Bounds bounds() const override;
};

}  // namespace engine
