/*
 * Holds the result of a path query, replaced as a whole by Assign or ClearCorners, which each take
 * a new serial so that a holder of an earlier one can tell the contents were replaced.
 */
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
    // A negative capacity makes n negative: nothing is copied and 0 is returned.
    return std::max(0, n);
}

void NavMeshPath::ClearCorners() {
    m_corners.clear();
    m_polygons.clear();
    m_status = NavMeshPathStatus::PathInvalid;
    m_meshId = 0;
    m_serial = s_nextSerial.fetch_add(1, std::memory_order_relaxed);
}

void NavMeshPath::Assign(const float* corners, int cornerCount, const uint32_t* polygons,
                         int polygonCount, NavMeshPathStatus status, int meshId) {
    m_corners.resize(static_cast<size_t>(std::max(0, cornerCount)));
    for (size_t i = 0; i < m_corners.size(); ++i) {
        m_corners[i] = glm::vec3(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    }
    m_polygons.assign(polygons, polygons + std::max(0, polygonCount));
    m_status = status;
    m_meshId = meshId;
    // Taken even when the new corners equal the old, so a changed serial does not prove a
    // different path.
    m_serial = s_nextSerial.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
