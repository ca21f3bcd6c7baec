/*
 * Keeps a renderer's materials, sorting values and shadow flag, and reads and writes them as
 * template fields. Each material slot has a flag telling whether it holds this renderer's own
 * copy. The shared setters clear the flags, while material() and materials() copy a slot on first
 * use and set its flag, so later calls return the same copy.
 */
#include "engine/render/Renderer.h"

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Renderer, Component)

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    // The result is a reference, so the empty case needs an object that outlives the call.
    static const std::shared_ptr<Material> kNone;
    return m_materials.empty() ? kNone : m_materials.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (m_materials.empty()) {
        m_materials.push_back(std::move(material));
        m_ownCopies.push_back(false);
    } else {
        m_materials.front() = std::move(material);
        m_ownCopies.front() = false;
    }
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    m_materials = std::move(materials);
    // Both lists must keep the same length, since they are indexed together.
    m_ownCopies.assign(m_materials.size(), false);
}

std::shared_ptr<Material> Renderer::material() {
    if (m_materials.empty() || m_materials.front() == nullptr) {
        return nullptr;
    }
    if (!m_ownCopies.front()) {
        m_materials.front() = Material::Instantiate(*m_materials.front());
        m_ownCopies.front() = true;
    }
    return m_materials.front();
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    for (size_t i = 0; i < m_materials.size(); ++i) {
        // Empty slots stay empty, which keeps every other material at its index.
        if (m_materials[i] != nullptr && !m_ownCopies[i]) {
            m_materials[i] = Material::Instantiate(*m_materials[i]);
            m_ownCopies[i] = true;
        }
    }
    return m_materials;
}

Bounds Renderer::bounds() const {
    return {transform()->position(), glm::vec3(0.0f)};
}

void Renderer::ReadFields(const TemplateReader& reader) {
    Component::ReadFields(reader);
    // Without the key the current materials stay; with it the whole list is replaced and counts as
    // shared.
    if (reader.Has("materials")) {
        std::vector<std::shared_ptr<Material>> materials;
        for (auto& asset : reader.GetAssetList("materials", AssetType::Material)) {
            materials.push_back(std::static_pointer_cast<Material>(asset));
        }
        SetSharedMaterials(std::move(materials));
    }
    m_sortingOrder = reader.GetInt("sortingOrder", m_sortingOrder);
    m_sortingLayerID = reader.GetInt("sortingLayerID", m_sortingLayerID);
    m_castShadows = reader.GetBool("castShadows", m_castShadows);
}

void Renderer::WriteFields(TemplateWriter& writer) const {
    Component::WriteFields(writer);
    std::vector<const Asset*> materials;
    for (const auto& m : m_materials) {
        materials.push_back(m.get());
    }
    if (!materials.empty()) {
        writer.SetAssetList("materials", materials);
    }
    writer.SetInt("sortingOrder", m_sortingOrder);
    writer.SetInt("sortingLayerID", m_sortingLayerID);
    // Written only when off, since a missing key leaves a new renderer at its default of true.
    if (!m_castShadows) {
        writer.SetBool("castShadows", false);
    }
}

}  // namespace engine
