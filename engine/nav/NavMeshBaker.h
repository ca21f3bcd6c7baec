#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshData.h"

namespace engine {

/// How Recast voxelises and simplifies the walkable geometry. World units and degrees;
/// the defaults suit characters about 2 high and 0.3 wide. docs/navigation.md has the keys
/// of the content's bake settings file.
struct NavMeshBakeSettings {
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
    float agentHeight = 2.0f;
    float agentRadius = 0.3f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;
    int regionMinSize = 8;
    int regionMergeSize = 20;
    float edgeMaxLen = 12.0f;
    float edgeMaxError = 1.3f;
    int vertsPerPoly = 6;
    float detailSampleDist = 6.0f;
    float detailSampleMaxError = 1.0f;

    /// From JSON text with any of the fields above (unknown keys refused); std::nullopt with
    /// the reason in *error.
    static std::optional<NavMeshBakeSettings> Parse(std::string_view text, std::string* error);
};

/// Triangles to bake, with each triangle's navigation area (0 to 15; area 1 is not
/// walkable: it blocks without being walked on).
struct WalkableGeometry {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;  ///< three per triangle
    std::vector<int> areas;    ///< one per triangle

    void AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, int area);
    /// An axis-aligned box's faces (outward), for obstacles and floors.
    void AddBox(const glm::vec3& min, const glm::vec3& max, int area);
};

/// Bakes walkable geometry into a navigation mesh with Recast (one tile).
class NavMeshBaker {
public:
    static constexpr int kNotWalkableArea = 1;

    /// nullptr, with the reason in *error, when the geometry gives no walkable polygon or
    /// a Recast step fails.
    static std::shared_ptr<NavMeshData> Bake(const WalkableGeometry& geometry,
                                             const NavMeshBakeSettings& settings, std::string name,
                                             std::string* error = nullptr);
};

}  // namespace engine
