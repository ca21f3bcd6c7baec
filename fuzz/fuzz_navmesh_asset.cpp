// Navigation-mesh assets from arbitrary bytes: each input is read as it is and, so that the
// index checks past the checksum are reached, with its trailing CRC-32 made to agree. A
// mesh that loads must answer queries without reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <isa-l/crc.h>

#include "engine/log/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshData.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void Load(const uint8_t* data, size_t size) {
    std::string error;
    auto mesh = engine::NavMeshData::Parse(data, size, "fuzz", &error);
    if (mesh == nullptr) {
        Check(!error.empty());
        return;
    }
    const int id = engine::NavMesh::AddNavMeshData(mesh);
    const engine::NavMeshGeometry& g = mesh->geometry();
    const glm::vec3 centre = (g.boundsMin + g.boundsMax) * 0.5f;
    engine::NavMeshHit hit;
    engine::NavMesh::SamplePosition(centre, hit, 10.0f, -1);
    engine::NavMeshPath path;
    engine::NavMesh::CalculatePath(g.boundsMin, g.boundsMax, -1, path);
    engine::NavMesh::Raycast(g.boundsMin, g.boundsMax, hit, -1);
    glm::vec3 random;
    engine::NavMesh::FindRandomPoint(random, -1);
    Check(mesh->triangulationIndices().size() == mesh->triangulationAreas().size() * 3);
    engine::NavMesh::RemoveNavMeshData(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    Load(data, size);
    if (size >= 4) {
        std::vector<uint8_t> fixed(data, data + size);
        const uint32_t crc = crc32_gzip_refl(0, fixed.data(), size - 4);
        for (int i = 0; i < 4; ++i) {
            fixed[size - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        }
        Load(fixed.data(), fixed.size());
    }
    return 0;
}
