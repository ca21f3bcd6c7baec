/*
 * Bakes triangles into navigation mesh geometry with Recast, as one mesh without tiles. Parse
 * turns JSON text into checked settings, WalkableGeometry gathers triangles with an area each, and
 * Bake checks that input, converts sizes to cells and goes from height field to regions, contours,
 * polygons and detail mesh. Each stage reads results of earlier ones, so their order is fixed. The
 * outcome is copied into a NavMeshGeometry and handed to NavMeshData::FromGeometry; a failed check
 * or stage ends the bake with a message in error.
 */
#include "engine/nav/NavMeshBaker.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <recastnavigation/Recast.h>

#include "engine/core/Fail.h"

namespace engine {
namespace {

// Recast's objects must go back through Recast's own free functions. Naming the function in the
// type lets each early return in Bake release whatever was built so far.
template <class T, void (*Free)(T*)>
struct RecastDeleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using RecastPtr = std::unique_ptr<T, RecastDeleter<T, Free>>;

// Recast's area 0 is "nothing": navigation area n bakes as n + 1 and comes back as n.
constexpr unsigned char kRecastOffset = 1;

}  // namespace

// Settings the text leaves out keep their defaults. One unknown key or bad value rejects the whole
// text, so a misspelt name is reported instead of ignored.
std::optional<NavMeshBakeSettings> NavMeshBakeSettings::Parse(std::string_view text,
                                                              std::string* error) {
    auto fail = [error](std::string why) -> std::optional<NavMeshBakeSettings> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    // The last argument turns exceptions off; broken text comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return fail("the bake settings are not a JSON object");
    }
    NavMeshBakeSettings s;
    // Exactly one of f and i is set and points into s, which also tells the loop the setting's
    // type. Both bounds are allowed values.
    struct Field {
        const char* key;
        float* f;
        int* i;
        double low;
        double high;
    };
    const Field fields[] = {
        {"cellSize", &s.cellSize, nullptr, 0.01, 10},
        {"cellHeight", &s.cellHeight, nullptr, 0.01, 10},
        {"agentHeight", &s.agentHeight, nullptr, 0.1, 100},
        {"agentRadius", &s.agentRadius, nullptr, 0, 100},
        {"agentMaxClimb", &s.agentMaxClimb, nullptr, 0, 100},
        {"agentMaxSlope", &s.agentMaxSlope, nullptr, 0, 90},
        {"regionMinSize", nullptr, &s.regionMinSize, 0, 1000},
        {"regionMergeSize", nullptr, &s.regionMergeSize, 0, 1000},
        {"edgeMaxLen", &s.edgeMaxLen, nullptr, 0, 1000},
        {"edgeMaxError", &s.edgeMaxError, nullptr, 0.1, 100},
        {"vertsPerPoly", nullptr, &s.vertsPerPoly, 3, 6},
        {"detailSampleDist", &s.detailSampleDist, nullptr, 0, 100},
        {"detailSampleMaxError", &s.detailSampleMaxError, nullptr, 0, 100},
    };
    for (const auto& [key, value] : json.items()) {
        const Field* field = nullptr;
        for (const Field& f : fields) {
            if (key == f.key) {
                field = &f;
            }
        }
        if (field == nullptr) {
            return fail(fmt::format("unknown bake setting \"{}\"", key));
        }
        // The type is tested first because get<double> throws on a value that is not a number.
        if (!value.is_number() || value.get<double>() < field->low ||
            value.get<double>() > field->high) {
            return fail(fmt::format("bake setting \"{}\" must be a number from {} to {}", key,
                                    field->low, field->high));
        }
        // A fraction given for a whole-number setting is cut off: a vertsPerPoly of 5.9 becomes 5.
        if (field->f != nullptr) {
            *field->f = value.get<float>();
        } else {
            *field->i = static_cast<int>(value.get<double>());
        }
    }
    return s;
}

// Each triangle gets three vertices of its own, so the second one added has indices 3, 4, 5. Bake
// relies on indices and areas growing together, three to one.
void WalkableGeometry::AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                                   int area) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.insert(indices.end(), {base, base + 1, base + 2});
    areas.push_back(area);
}

// Corners 0 to 3 are the bottom and 4 to 7 the top; each face is split into two triangles of the
// same winding. lo must hold the smaller values: swapping x or z alone would turn the top's normal
// down, and it would no longer count as walkable.
void WalkableGeometry::AddBox(const glm::vec3& lo, const glm::vec3& hi, int area) {
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                            {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                            {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Counter-clockwise seen from outside (Recast's walkable test reads the top's normal).
    static constexpr int kFaces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {0, 4, 5, 1},
                                         {2, 6, 7, 3}, {1, 5, 6, 2}, {0, 3, 7, 4}};
    for (const auto& f : kFaces) {
        AddTriangle(p[f[0]], p[f[1]], p[f[2]], area);
        AddTriangle(p[f[0]], p[f[2]], p[f[3]], area);
    }
}

std::shared_ptr<NavMeshData> NavMeshBaker::Bake(const WalkableGeometry& geometry,
                                                const NavMeshBakeSettings& s, std::string name,
                                                std::string* error) {
    const int nverts = static_cast<int>(geometry.vertices.size());
    const int ntris = static_cast<int>(geometry.indices.size() / 3);
    // Recast reads these arrays by count without checking them, so the sizes, indices and
    // coordinates are all checked before the first call.
    if (ntris == 0 || geometry.indices.size() % 3 != 0 ||
        geometry.areas.size() != static_cast<size_t>(ntris)) {
        return Fail(error, fmt::format("navigation mesh '{}': no triangles to bake", name));
    }
    for (int index : geometry.indices) {
        if (index < 0 || index >= nverts) {
            return Fail(error, fmt::format("navigation mesh '{}': a triangle names vertex {}", name,
                                           index));
        }
    }
    for (const glm::vec3& v : geometry.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return Fail(error, fmt::format("navigation mesh '{}': a vertex is not finite", name));
        }
    }
    // At least one index has passed the range check, so vertex 0 exists. Recast reads the vertices
    // as plain runs of three floats.
    const float* verts = &geometry.vertices[0].x;
    rcConfig cfg;
    // Fields not set below stay 0, among them the tile and border sizes.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so the mesh never promises more room than
    // the agent has. With cells 0.25 high, a height of 1.9 becomes 8 cells and a climb of 0.9
    // becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLen / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings give the side of a square in cells while Recast wants an area: 8 becomes 64.
    cfg.minRegionArea = s.regionMinSize * s.regionMinSize;
    cfg.mergeRegionArea = s.regionMergeSize * s.regionMergeSize;
    cfg.maxVertsPerPoly = s.vertsPerPoly;
    // Below 0.9 the extra height samples are switched off. Otherwise the value counts cells: 6 at
    // a cell size of 0.3 samples every 1.8 units.
    cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : cfg.cs * s.detailSampleDist;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The limit is 67108864 cells, a grid of 8192 by 8192. The product is taken in 64 bits because
    // it could overflow an int before it is compared.
    if (cfg.width <= 0 || cfg.height <= 0 ||
        static_cast<int64_t>(cfg.width) * cfg.height > (int64_t{1} << 26)) {
        return Fail(error, fmt::format("navigation mesh '{}': {} by {} cells is too many", name,
                                       cfg.width, cfg.height));
    }
    // Recast's own logging and timers are off, so the messages from fail say which stage went
    // wrong.
    rcContext ctx(false);
    auto fail = [&](const char* step) {
        return Fail(error, fmt::format("navigation mesh '{}': Recast could not {}", name, step));
    };

    RecastPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch)) {
        return fail("make the height field");
    }
    // Has to start at zero, Recast's null area: the marking call sets only triangles that are flat
    // enough and leaves the others as they were.
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, geometry.indices.data(),
                            ntris, areas.data());
    for (int i = 0; i < ntris; ++i) {
        const int area = geometry.areas[static_cast<size_t>(i)];
        // Steep faces and not-walkable areas still block; they are never walked on.
        if (areas[static_cast<size_t>(i)] == RC_NULL_AREA || area == kNotWalkableArea || area < 0 ||
            area > 15) {
            areas[static_cast<size_t>(i)] = RC_NULL_AREA;
        } else {
            // Area 0 becomes 1 and area 15 becomes 16, which stays clear of Recast's default
            // walkable value of 63.
            areas[static_cast<size_t>(i)] = static_cast<unsigned char>(area + kRecastOffset);
        }
    }
    if (!rcRasterizeTriangles(&ctx, verts, nverts, geometry.indices.data(), areas.data(), ntris,
                              *solid, cfg.walkableClimb)) {
        return fail("rasterise the triangles");
    }
    // This filter makes low obstacles walkable where an agent can step onto them. It goes first
    // because, run later, it could bring back spans that the ledge and headroom filters had
    // removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        return fail("compact the height field");
    }
    // The later stages read only the compact field, so the larger one is given up early.
    solid.reset();
    // Erosion pulls the walkable area back from walls by the agent's radius, so the agent can
    // later be treated as a point. It must come before the regions, which are grown from the
    // distance field of what remains.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        return fail("build the regions");
    }
    RecastPtr<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    if (!contours ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
        return fail("trace the contours");
    }
    RecastPtr<rcPolyMesh, rcFreePolyMesh> mesh(rcAllocPolyMesh());
    if (!mesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *mesh)) {
        return fail("build the polygons");
    }
    // Adds surface heights that the flat polygons lack, sampled from the compact field, which is
    // why chf is kept until here.
    RecastPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&ctx, *mesh, *chf, cfg.detailSampleDist,
                                          cfg.detailSampleMaxError, *detail)) {
        return fail("build the detail mesh");
    }
    // Recast can finish every stage without a polygon, for instance when each triangle is too
    // steep.
    if (mesh->npolys == 0) {
        return Fail(error, fmt::format("navigation mesh '{}': nothing is walkable", name));
    }

    NavMeshGeometry g;
    g.cellSize = cfg.cs;
    g.cellHeight = cfg.ch;
    g.boundsMin = glm::vec3(mesh->bmin[0], mesh->bmin[1], mesh->bmin[2]);
    g.boundsMax = glm::vec3(mesh->bmax[0], mesh->bmax[1], mesh->bmax[2]);
    // The agent's sizes are passed on in world units as they were set, not as the rounded cell
    // counts.
    g.walkableHeight = s.agentHeight;
    g.walkableRadius = s.agentRadius;
    g.walkableClimb = s.agentMaxClimb;
    g.maxVertsPerPoly = mesh->nvp;
    // Recast frees its arrays on return, so they are copied. Vertices are cell coordinates counted
    // from boundsMin, three to each.
    g.verts.assign(mesh->verts, mesh->verts + mesh->nverts * 3);
    // Each polygon takes nvp vertex indices followed by nvp neighbour entries, so 12 values when
    // nvp is 6.
    g.polys.assign(mesh->polys, mesh->polys + mesh->npolys * mesh->nvp * 2);
    for (int i = 0; i < mesh->npolys; ++i) {
        // Undoes the shift from before rasterising: 4 comes back as area 3 with flag 8. Areas end
        // at 15, so the flag fits in 16 bits.
        const int area = mesh->areas[i] >= kRecastOffset && mesh->areas[i] != RC_WALKABLE_AREA
                             ? mesh->areas[i] - kRecastOffset
                             : 0;
        g.areas.push_back(static_cast<uint8_t>(area));
        g.flags.push_back(static_cast<uint16_t>(1u << area));
    }
    // Four numbers describe each detail mesh: its first vertex and vertex count, then its first
    // triangle and triangle count. A detail triangle has three indices and a byte of edge flags.
    g.detailMeshes.assign(detail->meshes, detail->meshes + detail->nmeshes * 4);
    g.detailVerts.assign(detail->verts, detail->verts + detail->nverts * 3);
    g.detailTris.assign(detail->tris, detail->tris + detail->ntris * 4);
    return NavMeshData::FromGeometry(std::move(g), std::move(name), error);
}

}  // namespace engine
