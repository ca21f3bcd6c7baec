#pragma once

#include <memory>
#include <string>

#include "engine/nav/NavMeshData.h"
#include "engine/scene/Behaviour.h"

namespace engine {

/// Puts a baked navigation mesh into the world while it is enabled: a scene carries one
/// (the packer adds it when it bakes the scene's walkable mesh), so the mesh loads and
/// unloads with its scene. The template field "navMeshData" names the asset, found with
/// BundleAssets when the surface wakes.
class NavMeshSurface : public Behaviour {
    ENGINE_COMPONENT(NavMeshSurface)

public:
    const std::shared_ptr<const NavMeshData>& navMeshData() const { return m_data; }
    /// Replaces the mesh (the new one is added at once when the surface is enabled).
    void SetNavMeshData(std::shared_ptr<const NavMeshData> data);
    const std::string& navMeshDataName() const { return m_dataName; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<const NavMeshData> m_data;
    std::string m_dataName;
    int m_instance = 0;
};

}  // namespace engine
