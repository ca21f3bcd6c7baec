#pragma once

#include <memory>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"

namespace engine {

/// Draws its object with its materials, one per sub-mesh (the last one again for sub-meshes
/// past the list). A plain renderer has nothing to draw; mesh renderers, skinned mesh
/// renderers and line renderers derive from it.
class Renderer : public Component {
    ENGINE_COMPONENT(Renderer)

public:
    /// The first material, or nullptr.
    const std::shared_ptr<Material>& sharedMaterial() const;
    /// Replaces the first material (or makes it the only one).
    void SetSharedMaterial(std::shared_ptr<Material> material);
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return m_materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    /// The renderer's own copy of its first material, made on first use; it replaces the
    /// shared one. nullptr without a material.
    std::shared_ptr<Material> material();
    /// Own copies of every material, made on first use.
    std::vector<std::shared_ptr<Material>> materials();

    /// Values drawn over the materials' own.
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = m_propertyBlock; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_propertyBlock = block; }
    const MaterialPropertyBlock& propertyBlock() const { return m_propertyBlock; }

    /// Within one render queue, lower draws first (among transparent renderers and
    /// canvases, before the queue).
    int sortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }
    /// Sorting layers draw in rising number, each before the next, before sorting order.
    int sortingLayerID() const { return m_sortingLayerID; }
    void SetSortingLayerID(int id) { m_sortingLayerID = id; }

    /// Whether the engine's own real-time shadows take it as a caster (on by default).
    bool castShadows() const { return m_castShadows; }
    void SetCastShadows(bool cast) { m_castShadows = cast; }

    /// What it draws, in world space; an empty box at its position for a plain renderer.
    virtual Bounds bounds() const;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    std::vector<std::shared_ptr<Material>> m_materials;
    std::vector<bool> m_ownCopies;
    MaterialPropertyBlock m_propertyBlock;
    int m_sortingOrder = 0;
    int m_sortingLayerID = 0;
    bool m_castShadows = true;
};

}  // namespace engine
