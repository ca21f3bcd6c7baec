/*
 * Registers a navigation mesh with NavMesh while the component is enabled and takes it out again
 * afterwards. Awake resolves the name read by ReadFields into data, OnEnable adds that data and
 * OnDisable removes it. The id in m_instance ties an add to its removal, with 0 for nothing added.
 */
#include "engine/nav/NavMeshSurface.h"

#include "engine/archive/BundleAssets.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(NavMeshSurface, Behaviour)

void NavMeshSurface::SetNavMeshData(std::shared_ptr<const NavMeshData> data) {
    const bool on = m_instance != 0;
    // The old mesh goes out before m_data changes, and its id is cleared so that OnDisable can't
    // remove it a second time.
    if (on) {
        NavMesh::RemoveNavMeshData(m_instance);
        m_instance = 0;
    }
    m_data = std::move(data);
    m_dataName = m_data != nullptr ? m_data->name() : std::string();
    if (on || isActiveAndEnabled()) {
        m_instance = NavMesh::AddNavMeshData(m_data);
    }
}

void NavMeshSurface::Awake() {
    // Data set before waking wins over the name.
    if (m_data == nullptr && !m_dataName.empty()) {
        m_data = BundleAssets::Find<NavMeshData>(m_dataName, AssetType::NavMesh);
        if (m_data == nullptr) {
            Log::Error("NavMeshSurface on '{}': no navigation mesh '{}'", gameObject()->name(),
                       m_dataName);
        }
    }
}

void NavMeshSurface::OnEnable() {
    if (m_instance == 0) {
        m_instance = NavMesh::AddNavMeshData(m_data);
    }
}

void NavMeshSurface::OnDisable() {
    if (m_instance != 0) {
        NavMesh::RemoveNavMeshData(m_instance);
        m_instance = 0;
    }
}

void NavMeshSurface::ReadFields(const TemplateReader& reader) {
    Behaviour::ReadFields(reader);
    m_dataName = reader.GetString("navMeshData", m_dataName);
}

void NavMeshSurface::WriteFields(TemplateWriter& writer) const {
    Behaviour::WriteFields(writer);
    writer.SetString("navMeshData", m_dataName);
}

}  // namespace engine
