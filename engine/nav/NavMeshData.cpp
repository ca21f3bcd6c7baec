/*
 * Converts a navigation mesh between its flat lists and a byte format, and turns the lists into
 * the Detour mesh that queries use. Parse tests the envelope (signature, checksum, version,
 * counts, length), fills the lists and passes them to FromGeometry, which geometry made in memory
 * enters directly. There Check and then CheckShapes must accept the lists before Build hands them
 * to Detour, since Build tests nothing itself. Build also copies out world-space triangles.
 * Serialize and Parse have to keep the same field order, so a change to one needs the same change
 * in the other.
 */
#include "engine/nav/NavMeshData.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <isa-l/crc.h>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include "engine/core/Fail.h"

namespace engine {
namespace {

constexpr uint8_t kSignature[8] = {'V', 'L', 'D', 'N', 'A', 'V', 'M', 0};
// Fills an unused vertex slot and marks an edge without a neighbour. It can't be an index as well,
// which is why the vertex count stops at 65535 (last index 65534) and the polygon count at 65534.
constexpr uint16_t kNone = 0xffff;
// Far above any scene this host loads; keeps a damaged count from asking for gigabytes.
constexpr uint32_t kMaxPolys = 65534;
// 4,194,304 entries; at 12 bytes each, detail vertices can take at most 48 MiB.
constexpr uint32_t kMaxDetailVerts = 1u << 22;
constexpr uint32_t kMaxDetailTris = 1u << 22;

// Appends numbers low byte first whatever the host's byte order. Bytes copies memory as it lies,
// so it suits only byte arrays; wider values go through U16, U32 or F32.
class Writer {
public:
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // 0x11223344 goes out as 44 33 22 11.
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void U16(uint16_t v) {
        m_out.push_back(static_cast<uint8_t>(v));
        m_out.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The bit pattern is copied, not the value converted, so a float reads back exactly as it was
    // written.
    void F32(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    std::vector<uint8_t>& out() { return m_out; }

private:
    std::vector<uint8_t> m_out;
};

// Reads what Writer wrote. The read methods do not test for the end, so the caller has to prove
// beforehand that the bytes are there; Parse does so with its minimum size and its exact length
// test.
class NavReader {
public:
    NavReader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Has(size_t n) const { return n <= m_n - m_at; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(m_p[m_at++]) << (8 * i);
        }
        return v;
    }
    uint16_t U16() {
        // Low byte first, to match Writer::U16.
        const uint16_t v = static_cast<uint16_t>(m_p[m_at] | (m_p[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    uint8_t U8() { return m_p[m_at++]; }
    float F32() {
        const uint32_t v = U32();
        float f = 0.0f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    size_t at() const { return m_at; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

// Detour walks a ray from polygon to polygon through their shared edges and never stops
// on its own: polygons that fold over each other or name a neighbour that does not name them
// back across the same edge send it round in a circle. So each polygon is convex and turns
// the same way as the others (exact, on the quantised corners), and every link is mutual.
std::string CheckShapes(const NavMeshGeometry& g) {
    // Each polygon takes 2 × nvp slots: first its vertices, padded with kNone, then in slot nvp +
    // j the neighbour across the edge from corner j to corner j + 1.
    const size_t nvp = static_cast<size_t>(g.maxVertsPerPoly);
    const auto corners = [&](size_t i) {
        const uint16_t* p = &g.polys[i * nvp * 2];
        size_t nv = 0;
        while (nv < nvp && p[nv] != kNone) {
            ++nv;
        }
        return nv;
    };
    // Twice the signed area of a triangle seen on the x/z plane; the sign tells which way it
    // turns, and 0 means the corners lie on a line. With differences of up to 65535 the result can
    // pass 8.5 billion, hence 64 bits.
    const auto cross = [&](uint16_t a, uint16_t b, uint16_t c) {
        const int64_t ax = g.verts[a * 3u], az = g.verts[a * 3u + 2];
        const int64_t bx = g.verts[b * 3u], bz = g.verts[b * 3u + 2];
        const int64_t cx = g.verts[c * 3u], cz = g.verts[c * 3u + 2];
        return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
    };
    // 0 until the first polygon has set the direction; later polygons must match it.
    int turn = 0;
    for (size_t i = 0; i < g.polyCount(); ++i) {
        const uint16_t* p = &g.polys[i * nvp * 2];
        const size_t nv = corners(i);
        int64_t area = 0;
        for (size_t j = 0; j < nv; ++j) {
            // The modulo wraps past the last corner, so with four corners j = 3 tests corners 3, 0
            // and 1.
            const int64_t c = cross(p[j], p[(j + 1) % nv], p[(j + 2) % nv]);
            if (area != 0 && c != 0 && (c > 0) != (area > 0)) {
                return fmt::format("polygon {} is not convex", i);
            }
            // Only the sign matters. Corners on a straight line give 0 and keep the earlier value,
            // so an extra vertex in the middle of an edge is accepted; if every corner gives 0 the
            // polygon is flat and refused below.
            area = c != 0 ? c : area;
        }
        if (area == 0) {
            return fmt::format("polygon {} has no area", i);
        }
        const int sign = area > 0 ? 1 : -1;
        if (turn != 0 && sign != turn) {
            return fmt::format("polygon {} turns the other way", i);
        }
        turn = sign;
        for (size_t j = 0; j < nv; ++j) {
            const uint16_t n = p[nvp + j];
            if (n == kNone) {
                continue;
            }
            // Check has already held n below the polygon count, so this stays inside the list.
            const uint16_t* q = &g.polys[size_t{n} * nvp * 2];
            const size_t nq = corners(n);
            bool mutual = false;
            for (size_t k = 0; k < nq && !mutual; ++k) {
                // Polygons that turn the same way run along a shared edge in opposite directions.
                // If this edge goes from vertex 4 to 7, the neighbour needs an edge from 7 to 4
                // that names polygon i.
                mutual = q[nvp + k] == i && q[k] == p[(j + 1) % nv] && q[(k + 1) % nq] == p[j];
            }
            if (!mutual) {
                return fmt::format("polygon {} and its neighbour {} do not share that edge", i, n);
            }
        }
    }
    return {};
}

// Every rule Detour's builder relies on and does not check itself.
std::string Check(const NavMeshGeometry& g) {
    const auto finite = [](float f) { return std::isfinite(f); };
    // Finiteness is tested apart from the sign because a NaN compares false with everything and
    // would slip past "<= 0".
    if (!finite(g.cellSize) || !finite(g.cellHeight) || g.cellSize <= 0.0f ||
        g.cellHeight <= 0.0f) {
        return "cell size and height must be positive";
    }
    const auto inReach = [&](float f) { return finite(f) && std::fabs(f) <= kNavMaxCoordinate; };
    for (int i = 0; i < 3; ++i) {
        if (!inReach(g.boundsMin[i]) || !inReach(g.boundsMax[i]) ||
            g.boundsMin[i] > g.boundsMax[i]) {
            return "the bounds are not a box within reach";
        }
    }
    // Quantised vertices reach 65535 cells past the lower bound.
    if (g.cellSize * 65535.0f > kNavMaxCoordinate || g.cellHeight * 65535.0f > kNavMaxCoordinate) {
        // With a limit of 1.0e9 this refuses cells larger than about 15,259 units.
        return "the cells are too large";
    }
    // Detour divides by the mesh's width and depth to find its tile.
    if (g.boundsMax.x - g.boundsMin.x < g.cellSize || g.boundsMax.z - g.boundsMin.z < g.cellSize) {
        return "the bounds are narrower than a cell";
    }
    if (!finite(g.walkableHeight) || !finite(g.walkableRadius) || !finite(g.walkableClimb) ||
        g.walkableHeight < 0.0f || g.walkableRadius < 0.0f || g.walkableClimb < 0.0f) {
        return "the agent sizes must be finite and not negative";
    }
    // Detour's polygon struct has fixed arrays of DT_VERTS_PER_POLYGON entries, so more vertices
    // would not fit.
    if (g.maxVertsPerPoly < 3 || g.maxVertsPerPoly > DT_VERTS_PER_POLYGON) {
        return fmt::format("{} vertices per polygon (3 to {})", g.maxVertsPerPoly,
                           DT_VERTS_PER_POLYGON);
    }
    const size_t nvp = static_cast<size_t>(g.maxVertsPerPoly);
    const size_t nverts = g.vertCount();
    const size_t npolys = g.polyCount();
    // vertCount() rounds down, so left-over numbers show only in the remainder.
    if (g.verts.size() % 3 != 0 || nverts == 0 || nverts > kNone) {
        return "the vertex list is empty or too long";
    }
    // polyCount() is the length of the area list; the other per-polygon lists are measured against
    // it, which lets the loop below index them all by i.
    if (npolys == 0 || npolys > kMaxPolys || g.polys.size() != npolys * nvp * 2 ||
        g.flags.size() != npolys) {
        return "the polygon lists do not agree";
    }
    if (g.detailMeshes.size() != npolys * 4 || g.detailVerts.size() % 3 != 0 ||
        g.detailTris.size() % 4 != 0 || g.detailVerts.size() / 3 > kMaxDetailVerts ||
        g.detailTris.size() / 4 > kMaxDetailTris) {
        return "the detail mesh lists do not agree";
    }
    for (float f : g.detailVerts) {
        if (!inReach(f)) {
            return "a detail vertex is not finite or out of reach";
        }
    }
    const size_t ndverts = g.detailVerts.size() / 3;
    const size_t ndtris = g.detailTris.size() / 4;
    for (size_t i = 0; i < npolys; ++i) {
        const uint16_t* p = &g.polys[i * nvp * 2];
        size_t nv = 0;
        // The bound is tested while counting, so that cross in CheckShapes can look up vertices
        // without testing them again.
        while (nv < nvp && p[nv] != kNone) {
            if (p[nv] >= nverts) {
                return fmt::format("polygon {} names vertex {} of {}", i, p[nv], nverts);
            }
            ++nv;
        }
        if (nv < 3) {
            return fmt::format("polygon {} has {} vertices", i, nv);
        }
        // The vertex count ends at the first kNone, so a vertex behind it would be silently
        // ignored.
        for (size_t j = nv; j < nvp; ++j) {
            if (p[j] != kNone) {
                return fmt::format("polygon {} has a vertex after its end", i);
            }
        }
        for (size_t j = 0; j < nvp; ++j) {
            const uint16_t n = p[nvp + j];
            // Slots from nv on have no edge, so they may not name a neighbour either.
            if (n != kNone && (j >= nv || n >= npolys)) {
                return fmt::format("polygon {} has a neighbour {} that is not a polygon", i, n);
            }
        }
        // Detour keeps the area in the six low bits of a byte it shares with the polygon type, so
        // 64 would come out as 0.
        if (g.areas[i] >= DT_MAX_AREAS) {
            return fmt::format("polygon {} has area {} (0 to {})", i, g.areas[i], DT_MAX_AREAS - 1);
        }
        const uint32_t* d = &g.detailMeshes[i * 4];
        // Widened to 64 bits so that base plus count cannot wrap: in 32 bits 0xffffffff + 2 would
        // be 1 and pass. For the byte limit, a polygon of 4 vertices may have 259 detail vertices
        // (255 of its own besides the corners), but not 260.
        const uint64_t vbase = d[0], vcount = d[1], tbase = d[2], tcount = d[3];
        // Detour keeps a polygon's own vertices once (its detail vertices begin with them)
        // and counts the rest and the triangles in a byte each.
        if (vcount < nv || vcount - nv > 255 || vbase + vcount > ndverts || tcount == 0 ||
            tcount > 255 || tbase + tcount > ndtris) {
            return fmt::format("polygon {} has a detail mesh outside the lists", i);
        }
        // Detour finds the closest point outside a polygon on its detail triangles' edges
        // flagged as the polygon's boundary, and assumes there is one.
        constexpr uint8_t kAnyBoundaryEdge = DT_DETAIL_EDGE_BOUNDARY |
                                             (DT_DETAIL_EDGE_BOUNDARY << 2) |
                                             (DT_DETAIL_EDGE_BOUNDARY << 4);
        // One flagged edge in any of the polygon's triangles is enough, so the verdict waits until
        // the loop has seen them all.
        bool boundary = false;
        for (uint64_t t = tbase; t < tbase + tcount; ++t) {
            const uint8_t* tri = &g.detailTris[t * 4];
            boundary = boundary || (tri[3] & kAnyBoundaryEdge) != 0;
            // Corner indices count from the polygon's own vertex base, so they are compared with
            // vcount and not with the whole list.
            if (tri[0] >= vcount || tri[1] >= vcount || tri[2] >= vcount) {
                return fmt::format("polygon {} has a detail triangle outside its vertices", i);
            }
            // Detour's edge search needs three corners: a triangle folded to a point or a
            // line can leave it without an edge to stop at.
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
                return fmt::format("polygon {} has a detail triangle with a repeated corner", i);
            }
        }
        if (!boundary) {
            return fmt::format("polygon {} has no detail edge on its boundary", i);
        }
    }
    // Has to come last: it indexes vertices and neighbours without testing them and relies on the
    // loop above.
    return CheckShapes(g);
}

}  // namespace

// Only stores the geometry; detour() stays null and the triangulation empty until FromGeometry has
// run Build.
NavMeshData::NavMeshData(std::string name, NavMeshGeometry geometry)
    : Asset(std::move(name), AssetType::NavMesh), m_geometry(std::move(geometry)) {}

NavMeshData::~NavMeshData() {
    // Accepts null, as after a failed Build. The tile was added with DT_TILE_FREE_DATA, so it is
    // freed along with the mesh.
    dtFreeNavMesh(m_detour);
}

// Writes header, counts, lists and checksum in the order Parse reads them. The counts come from
// the list sizes and nothing is checked here.
std::vector<uint8_t> NavMeshData::Serialize(const NavMeshGeometry& g) {
    Writer w;
    w.Bytes(kSignature, sizeof kSignature);
    w.U32(kVersion);
    w.U32(0);  // flags, none yet
    w.F32(g.cellSize);
    w.F32(g.cellHeight);
    for (int i = 0; i < 3; ++i) {
        w.F32(g.boundsMin[i]);
    }
    for (int i = 0; i < 3; ++i) {
        w.F32(g.boundsMax[i]);
    }
    w.F32(g.walkableHeight);
    w.F32(g.walkableRadius);
    w.F32(g.walkableClimb);
    w.U32(static_cast<uint32_t>(g.maxVertsPerPoly));
    w.U32(static_cast<uint32_t>(g.vertCount()));
    w.U32(static_cast<uint32_t>(g.polyCount()));
    w.U32(static_cast<uint32_t>(g.detailVerts.size() / 3));
    w.U32(static_cast<uint32_t>(g.detailTris.size() / 4));
    for (uint16_t v : g.verts) {
        w.U16(v);
    }
    for (uint16_t v : g.polys) {
        w.U16(v);
    }
    w.Bytes(g.areas.data(), g.areas.size());
    for (uint16_t v : g.flags) {
        w.U16(v);
    }
    for (uint32_t v : g.detailMeshes) {
        w.U32(v);
    }
    for (float v : g.detailVerts) {
        w.F32(v);
    }
    w.Bytes(g.detailTris.data(), g.detailTris.size());
    // Covers every byte before it, signature included, so it must be written last.
    w.U32(crc32_gzip_refl(0, w.out().data(), w.out().size()));
    // out() returns a reference, so without the move the whole buffer would be copied.
    return std::move(w.out());
}

std::shared_ptr<NavMeshData> NavMeshData::Parse(const uint8_t* bytes, size_t size, std::string name,
                                                std::string* error) {
    // Signature 8, version 4, flags 4, eleven floats 44 and five counts 20 make 80 bytes. With the
    // checksum the smallest accepted size is 84, which also covers the header reads below.
    constexpr size_t kFixed = 8 + 4 + 4 + 4 * 11 + 4 * 5;
    if (bytes == nullptr || size < kFixed + 4 || std::memcmp(bytes, kSignature, 8) != 0) {
        return Fail(error, fmt::format("navigation mesh '{}': not a navigation mesh", name));
    }
    const uint32_t stored =
        static_cast<uint32_t>(bytes[size - 4]) | static_cast<uint32_t>(bytes[size - 3]) << 8 |
        static_cast<uint32_t>(bytes[size - 2]) << 16 | static_cast<uint32_t>(bytes[size - 1]) << 24;
    // Tested before the version, so that a damaged version field is reported as damage. A match
    // says only that the bytes are as they were written; the tests that follow decide whether they
    // describe a usable mesh.
    if (stored != crc32_gzip_refl(0, bytes, size - 4)) {
        return Fail(error, fmt::format("navigation mesh '{}': damaged (checksum mismatch)", name));
    }
    // Ends before the checksum.
    NavReader r(bytes, size - 4);
    for (int i = 0; i < 8; ++i) {
        r.U8();
    }
    const uint32_t version = r.U32();
    if (version != kVersion) {
        return Fail(error, fmt::format("navigation mesh '{}': version {} (this host reads {})",
                                       name, version, kVersion));
    }
    r.U32();
    NavMeshGeometry g;
    g.cellSize = r.F32();
    g.cellHeight = r.F32();
    for (int i = 0; i < 3; ++i) {
        g.boundsMin[i] = r.F32();
    }
    for (int i = 0; i < 3; ++i) {
        g.boundsMax[i] = r.F32();
    }
    g.walkableHeight = r.F32();
    g.walkableRadius = r.F32();
    g.walkableClimb = r.F32();
    const uint32_t nvp = r.U32();
    const uint32_t nverts = r.U32();
    const uint32_t npolys = r.U32();
    const uint32_t ndverts = r.U32();
    const uint32_t ndtris = r.U32();
    // Must come before the lists are resized, since the counts decide how much memory they take.
    if (nvp < 3 || nvp > DT_VERTS_PER_POLYGON || nverts > kNone || npolys > kMaxPolys ||
        ndverts > kMaxDetailVerts || ndtris > kMaxDetailTris) {
        return Fail(error, fmt::format("navigation mesh '{}': counts out of range", name));
    }
    g.maxVertsPerPoly = static_cast<int>(nvp);
    // Per vertex three 16-bit numbers; per polygon 2 × nvp 16-bit slots, then 3 bytes of area and
    // flags and 16 of detail ranges; per detail vertex three floats; per detail triangle 4 bytes.
    // One triangle with nvp 6, 3 vertices, 3 detail vertices and 1 detail triangle needs 18 + 24 +
    // 3 + 16 + 36 + 4 = 101, a file of 185 bytes.
    const uint64_t body = uint64_t{nverts} * 6 + uint64_t{npolys} * nvp * 4 + npolys * 3ull +
                          npolys * 16ull + uint64_t{ndverts} * 12 + uint64_t{ndtris} * 4;
    // Equality refuses left-over bytes as well as missing ones, and is what keeps the unchecked
    // reads below inside the buffer.
    if (r.at() + body != size - 4) {
        return Fail(error, fmt::format("navigation mesh '{}': {} bytes where the counts need {}",
                                       name, size, r.at() + body + 4));
    }
    g.verts.resize(size_t{nverts} * 3);
    for (uint16_t& v : g.verts) {
        v = r.U16();
    }
    g.polys.resize(size_t{npolys} * nvp * 2);
    for (uint16_t& v : g.polys) {
        v = r.U16();
    }
    g.areas.resize(npolys);
    for (uint8_t& v : g.areas) {
        v = r.U8();
    }
    g.flags.resize(npolys);
    for (uint16_t& v : g.flags) {
        v = r.U16();
    }
    g.detailMeshes.resize(size_t{npolys} * 4);
    for (uint32_t& v : g.detailMeshes) {
        v = r.U32();
    }
    g.detailVerts.resize(size_t{ndverts} * 3);
    for (float& v : g.detailVerts) {
        v = r.F32();
    }
    g.detailTris.resize(size_t{ndtris} * 4);
    for (uint8_t& v : g.detailTris) {
        v = r.U8();
    }
    return FromGeometry(std::move(g), std::move(name), error);
}

std::shared_ptr<NavMeshData> NavMeshData::FromGeometry(NavMeshGeometry geometry, std::string name,
                                                       std::string* error) {
    if (const std::string why = Check(geometry); !why.empty()) {
        return Fail(error, fmt::format("navigation mesh '{}': {}", name, why));
    }
    // Build works on the geometry stored in the asset, so the move comes first. If Build fails,
    // the half-made asset is destroyed on return.
    auto data = std::make_shared<NavMeshData>(std::move(name), std::move(geometry));
    if (!data->Build(error)) {
        return nullptr;
    }
    return data;
}

bool NavMeshData::Build(std::string* error) {
    const NavMeshGeometry& g = m_geometry;
    dtNavMeshCreateParams params;
    // Fields not set below stay zero: no off-mesh connections, and the tile sits at 0, 0 in layer
    // 0.
    std::memset(&params, 0, sizeof params);
    // Detour copies the lists into a tile of its own, so these pointers matter only during
    // dtCreateNavMeshData.
    params.verts = g.verts.data();
    params.vertCount = static_cast<int>(g.vertCount());
    params.polys = g.polys.data();
    params.polyAreas = g.areas.data();
    params.polyFlags = g.flags.data();
    params.polyCount = static_cast<int>(g.polyCount());
    params.nvp = g.maxVertsPerPoly;
    params.detailMeshes = g.detailMeshes.data();
    params.detailVerts = g.detailVerts.data();
    params.detailVertsCount = static_cast<int>(g.detailVerts.size() / 3);
    params.detailTris = g.detailTris.data();
    params.detailTriCount = static_cast<int>(g.detailTris.size() / 4);
    params.walkableHeight = g.walkableHeight;
    params.walkableRadius = g.walkableRadius;
    params.walkableClimb = g.walkableClimb;
    for (int i = 0; i < 3; ++i) {
        params.bmin[i] = g.boundsMin[i];
        params.bmax[i] = g.boundsMax[i];
    }
    params.cs = g.cellSize;
    params.ch = g.cellHeight;
    // Lets a box query descend a tree instead of testing every polygon in the tile.
    params.buildBvTree = true;
    unsigned char* tile = nullptr;
    int tileSize = 0;
    if (!dtCreateNavMeshData(&params, &tile, &tileSize)) {
        Fail(error, fmt::format("navigation mesh '{}': Detour cannot build it", name()));
        return false;
    }
    m_detour = dtAllocNavMesh();
    if (m_detour == nullptr || dtStatusFailed(m_detour->init(tile, tileSize, DT_TILE_FREE_DATA))) {
        // A tile that was not added is still ours.
        dtFree(tile);
        dtFreeNavMesh(m_detour);
        // Without this the destructor would free the mesh a second time.
        m_detour = nullptr;
        Fail(error, fmt::format("navigation mesh '{}': Detour cannot load it", name()));
        return false;
    }
    // The triangulation as Detour holds it (its polygon corners are the quantised ones), so
    // points on it are points its queries find.
    const dtNavMesh& mesh = *m_detour;
    const dtMeshTile* built = mesh.getTile(0);
    for (int i = 0; built != nullptr && built->header != nullptr && i < built->header->polyCount;
         ++i) {
        const dtPoly& poly = built->polys[i];
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
            continue;
        }
        const dtPolyDetail& pd = built->detailMeshes[i];
        for (int t = 0; t < pd.triCount; ++t) {
            const unsigned char* tri =
                &built->detailTris[(pd.triBase + static_cast<unsigned>(t)) * 4];
            for (int k = 0; k < 3; ++k) {
                // Detail indices below the corner count mean the polygon's corners; the rest lie
                // in detailVerts, stored without those corners. With 4 corners and vertBase 10,
                // index 6 is detailVerts entry 12.
                const float* v =
                    tri[k] < poly.vertCount
                        ? &built->verts[poly.verts[tri[k]] * 3]
                        : &built->detailVerts[(pd.vertBase + tri[k] - poly.vertCount) * 3];
                // Taken before the vertex is added, so it is that vertex's index. Triangles share
                // no vertices: the indices run 0, 1, 2, 3 and so on, and area t belongs to indices
                // 3t to 3t + 2.
                m_triIndices.push_back(static_cast<int>(m_triVertices.size()));
                m_triVertices.emplace_back(v[0], v[1], v[2]);
            }
            m_triAreas.push_back(poly.getArea());
        }
    }
    return true;
}

}  // namespace engine
