#include "engine/nav/NavMeshPath.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

// Only ever compared for equality; shared by every client on purpose.
std::atomic<uint64_t> s_nextSerial{1};

}  // namespace

int NavMeshPath::GetCornersNonAlloc(glm::vec3* out, int capacity) const {
    const int n = std::min(capacity, static_cast<int>(m_corners.size()));
    for (int i = 0; i < n; ++i) {
        out[i] = m_corners[static_cast<size_t>(i)];
    }
    return std::max(0, n);
}

void NavMeshPath::ClearCorners() {
    m_corners.clear();
    m_polygons.clear();
    m_status = NavMeshPathStatus::PathInvalid;
    m_meshId = 0;
    m_serial = s_nextSerial.fetch_add(1, std::memory_order_relaxed);
}

void NavMeshPath::Assign(std::vector<glm::vec3> corners, std::vector<uint32_t> polygons,
                         NavMeshPathStatus status, int meshId) {
    m_corners = std::move(corners);
    m_polygons = std::move(polygons);
    m_status = status;
    m_meshId = meshId;
    m_serial = s_nextSerial.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
