// The mesh asset bytes (docs/mesh-format.md): Mesh::Encode and Mesh::Decode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/render/Mesh.h"

namespace engine {
namespace {

// The closing zero is one of the eight bytes that Decode compares.
constexpr char kMeshSignature[8] = {'V', 'L', 'D', 'M', 'E', 'S', 'H', '\0'};
constexpr uint32_t kVersion = 1;
// Eight signature bytes and six 32-bit words: version, attributes, vertex count, sub-mesh count,
// bind pose count and a reserved word, 8 + 6 * 4 = 32.
constexpr size_t kHeaderSize = 32;
// Each flag says that a block with one entry per vertex is present. The blocks follow the
// positions in the order of these bits, and an absent one takes no bytes.
constexpr uint32_t kHasNormals = 1u << 0;
constexpr uint32_t kHasUv = 1u << 1;
constexpr uint32_t kHasColors = 1u << 2;
constexpr uint32_t kHasBoneWeights = 1u << 3;
// Decode refuses any other bit, because a block of unknown size would make the expected total and
// all later offsets meaningless.
constexpr uint32_t kKnownAttributes = kHasNormals | kHasUv | kHasColors | kHasBoneWeights;
// Limits keep a hostile header from asking for more than a phone would ever draw.
constexpr uint32_t kMaxVertices = 1u << 24;
constexpr uint32_t kMaxSubMeshes = 1024;
// Bone indices are stored in 16 bits, so with this limit the highest valid index, 65534, still
// fits.
constexpr uint32_t kMaxBindposes = 65535;
// Four 16-bit bone indices, then four 32-bit weights: 24 bytes per vertex.
constexpr size_t kBoneWeightSize = 4 * 2 + 4 * 4;

// Shifting puts the low byte first whatever the machine's own byte order: 0x01020304 is written as
// 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits = 0;
    // Copying the bits keeps the exact value; a cast to an integer would convert the number
    // instead.
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// Reads little-endian values from checked bytes: every read is inside the span because the
// total size was checked against the header first.
class MeshReader {
public:
    explicit MeshReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(m_bytes[m_at + static_cast<size_t>(i)]) << (8 * i);
        }
        m_at += 4;
        return v;
    }
    uint16_t U16() {
        const auto v = static_cast<uint16_t>(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    uint8_t U8() { return m_bytes[m_at++]; }
    float F32() {
        const uint32_t bits = U32();
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    size_t at() const { return m_at; }

private:
    std::span<const uint8_t> m_bytes;
    // Counted from the start of the span this reader was given, not from the start of the asset,
    // so each reader in Decode begins at 0 in its own subspan.
    size_t m_at = 0;
};

}  // namespace

// Writes the blocks in exactly the order Decode reads them. The layout has no offsets or tags, so
// a change of order or size here needs the same change there, in its size sum as well.
std::vector<uint8_t> Mesh::Encode() const {
    const uint32_t n = static_cast<uint32_t>(m_vertices.size());
    uint32_t attributes = 0;
    // A flag is set only when the attribute covers all vertices; for a mesh without vertices no
    // flag is set, though the empty lists match in length.
    attributes |= m_normals.size() == n && n > 0 ? kHasNormals : 0;
    attributes |= m_uv.size() == n && n > 0 ? kHasUv : 0;
    attributes |= m_colors.size() == n && n > 0 ? kHasColors : 0;
    attributes |= m_boneWeights.size() == n && n > 0 ? kHasBoneWeights : 0;
    std::vector<uint8_t> out(kMeshSignature, kMeshSignature + 8);
    PutU32(out, kVersion);
    PutU32(out, attributes);
    PutU32(out, n);
    PutU32(out, static_cast<uint32_t>(m_subMeshes.size()));
    PutU32(out, static_cast<uint32_t>(m_bindposes.size()));
    PutU32(out, 0);
    // The index counts stand ahead of the vertex data so that Decode can work out the whole size
    // before it reads any of it.
    for (const auto& sub : m_subMeshes) {
        PutU32(out, static_cast<uint32_t>(sub.size()));
    }
    for (const glm::vec3& v : m_vertices) {
        PutF32(out, v.x);
        PutF32(out, v.y);
        PutF32(out, v.z);
    }
    if (attributes & kHasNormals) {
        for (const glm::vec3& v : m_normals) {
            PutF32(out, v.x);
            PutF32(out, v.y);
            PutF32(out, v.z);
        }
    }
    if (attributes & kHasUv) {
        for (const glm::vec2& v : m_uv) {
            PutF32(out, v.x);
            PutF32(out, v.y);
        }
    }
    if (attributes & kHasColors) {
        for (const glm::vec4& c : m_colors) {
            for (int i = 0; i < 4; ++i) {
                // Colours keep 8 bits per channel, so they come back rounded: 0.5 becomes 127.5,
                // is stored as 128 and reads back as about 0.502. Values outside 0 to 1 are
                // clamped, as the cast would otherwise wrap them.
                out.push_back(
                    static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)));
            }
        }
    }
    if (attributes & kHasBoneWeights) {
        for (const BoneWeight& w : m_boneWeights) {
            for (int index : w.boneIndex) {
                // Clamped so that the cast to 16 bits cannot wrap to another bone: 65536 would
                // turn into 0.
                PutU16(out, static_cast<uint16_t>(std::clamp(index, 0, 65535)));
            }
            for (float weight : w.weight) {
                PutF32(out, weight);
            }
        }
    }
    for (const glm::mat4& m : m_bindposes) {
        // Column by column, the way glm indexes a matrix; Decode fills it in the same order.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                PutF32(out, m[c][r]);
            }
        }
    }
    for (const auto& sub : m_subMeshes) {
        for (int index : sub) {
            PutU32(out, static_cast<uint32_t>(index));
        }
    }
    return out;
}

// Works from the outside in: signature, header, index counts, exact total size, and only then the
// values. The readers do no bounds checks of their own, so no read may move ahead of the size
// check that covers it. A failure at any point drops the partly filled mesh.
std::shared_ptr<Mesh> Mesh::Decode(std::span<const uint8_t> bytes, std::string name,
                                   std::string* error) {
    const auto fail = [&](std::string why) -> std::shared_ptr<Mesh> {
        if (error != nullptr) {
            *error = fmt::format("mesh '{}': {}", name, why);
        }
        return nullptr;
    };
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMeshSignature, 8) != 0) {
        return fail("not a mesh asset");
    }
    if (bytes.size() < kHeaderSize) {
        return fail("the header is cut short");
    }
    // Starts just past the signature; the six reads below end exactly at the header's 32 bytes.
    MeshReader header(bytes.subspan(8));
    const uint32_t version = header.U32();
    const uint32_t attributes = header.U32();
    const uint32_t n = header.U32();
    const uint32_t subMeshCount = header.U32();
    const uint32_t bindposeCount = header.U32();
    const uint32_t reserved = header.U32();
    if (version != kVersion) {
        return fail(fmt::format("version {} is not {}", version, kVersion));
    }
    if ((attributes & ~kKnownAttributes) != 0 || reserved != 0) {
        return fail("unknown attribute flags or reserved bytes set");
    }
    // A mesh has at least one sub-mesh, so 0 is refused, while a mesh without vertices is
    // accepted.
    if (n > kMaxVertices || subMeshCount == 0 || subMeshCount > kMaxSubMeshes ||
        bindposeCount > kMaxBindposes) {
        return fail(fmt::format("{} vertices, {} sub-meshes, {} bind poses are out of range", n,
                                subMeshCount, bindposeCount));
    }
    // Every size below is at most 2^24 × 24 bytes: no overflow in 64 bits.
    const uint64_t countsSize = uint64_t{subMeshCount} * 4;
    if (bytes.size() < kHeaderSize + countsSize) {
        return fail("the sub-mesh table is cut short");
    }
    MeshReader counts(bytes.subspan(kHeaderSize));
    std::vector<uint32_t> indexCounts(subMeshCount);
    // The single counts have no limit of their own, so the sum is 64 bits wide: 1024 counts below
    // 2^32 stay below 2^42.
    uint64_t indexTotal = 0;
    for (uint32_t& c : indexCounts) {
        c = counts.U32();
        if (c % 3 != 0) {
            return fail(fmt::format("a sub-mesh has {} indices, not whole triangles", c));
        }
        indexTotal += c;
    }
    // For example, 3 vertices with normals, one sub-mesh of 3 indices and no bind poses make 32 +
    // 4 + 36 + 36 + 12 = 120 bytes.
    uint64_t expected = kHeaderSize + countsSize + uint64_t{n} * 12;
    expected += (attributes & kHasNormals) ? uint64_t{n} * 12 : 0;
    expected += (attributes & kHasUv) ? uint64_t{n} * 8 : 0;
    expected += (attributes & kHasColors) ? uint64_t{n} * 4 : 0;
    expected += (attributes & kHasBoneWeights) ? uint64_t{n} * kBoneWeightSize : 0;
    expected += uint64_t{bindposeCount} * 64 + indexTotal * 4;
    // Has to match exactly, so trailing bytes are refused too. From here on the buffers are sized
    // by counts that the bytes really back.
    if (bytes.size() != expected) {
        return fail(fmt::format("{} bytes where the header makes {}", bytes.size(), expected));
    }

    MeshReader in(bytes.subspan(kHeaderSize + countsSize));
    // Once false it stays false, so a whole run of blocks can be read first and tested once
    // afterwards.
    bool finite = true;
    const auto readFloat = [&] {
        const float f = in.F32();
        finite = finite && std::isfinite(f);
        return f;
    };
    // The name is copied, not moved, because fail still quotes it in later messages.
    auto mesh = std::make_shared<Mesh>(name);
    mesh->m_vertices.resize(n);
    for (glm::vec3& v : mesh->m_vertices) {
        // Braces evaluate their elements from left to right, which keeps x, y, z in stored order;
        // the arguments of a plain constructor call have no such guarantee.
        v = {readFloat(), readFloat(), readFloat()};
    }
    if (attributes & kHasNormals) {
        mesh->m_normals.resize(n);
        for (glm::vec3& v : mesh->m_normals) {
            v = {readFloat(), readFloat(), readFloat()};
        }
    }
    if (attributes & kHasUv) {
        mesh->m_uv.resize(n);
        for (glm::vec2& v : mesh->m_uv) {
            v = {readFloat(), readFloat()};
        }
    }
    if (attributes & kHasColors) {
        mesh->m_colors.resize(n);
        for (glm::vec4& c : mesh->m_colors) {
            for (int i = 0; i < 4; ++i) {
                c[i] = static_cast<float>(in.U8()) / 255.0f;
            }
        }
    }
    if (!finite) {
        return fail("a vertex attribute is not a finite number");
    }
    if (attributes & kHasBoneWeights) {
        mesh->m_boneWeights.resize(n);
        for (BoneWeight& w : mesh->m_boneWeights) {
            for (int& index : w.boneIndex) {
                index = in.U16();
            }
            for (float& weight : w.weight) {
                weight = readFloat();
            }
            for (int i = 0; i < 4; ++i) {
                // Written as a negated range so that NaN, which fails every comparison, is refused
                // as well. The small excess over 1 leaves room for rounding; the sum of the four
                // weights is not checked.
                if (!(w.weight[i] >= 0.0f && w.weight[i] <= 1.0001f)) {
                    return fail("a bone weight is outside 0 to 1");
                }
                // Only a weight above 0 needs an existing bone, so unused slots may hold any
                // index. Without bind poses, any positive weight is refused.
                if (w.weight[i] > 0.0f && static_cast<uint32_t>(w.boneIndex[i]) >= bindposeCount) {
                    return fail(fmt::format("a vertex names bone {} of {} bind poses",
                                            w.boneIndex[i], bindposeCount));
                }
            }
        }
    }
    mesh->m_bindposes.resize(bindposeCount);
    for (glm::mat4& m : mesh->m_bindposes) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                m[c][r] = readFloat();
            }
        }
    }
    // The vertex attributes passed the earlier test and a bad weight has already returned, so only
    // a bind pose can have cleared the flag by now.
    if (!finite) {
        return fail("a bind pose is not a finite number");
    }
    mesh->m_subMeshes.assign(subMeshCount, {});
    for (uint32_t s = 0; s < subMeshCount; ++s) {
        auto& sub = mesh->m_subMeshes[s];
        sub.resize(indexCounts[s]);
        for (int& index : sub) {
            const uint32_t i = in.U32();
            // Compared while still unsigned, so a huge value cannot pass as a negative one; below
            // n, at most 2^24, it fits an int.
            if (i >= n) {
                return fail(fmt::format("index {} is outside the {} vertices", i, n));
            }
            index = static_cast<int>(i);
        }
    }
    // The bounds are not stored in the asset, so they are derived once the vertices are in place.
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace engine
