/*
 * Converts between the bytes of a bundle file and values in memory: little-endian integers,
 * big-endian hash words, asset type numbers and lookup keys. Two digests serve different ends: the
 * CRC covers the file bytes as stored, while the content hash covers the asset count, names,
 * types, sizes and uncompressed data, so it does not depend on how an asset is compressed.
 * BundleContentHasher feeds one running state, so the order of its calls is part of the result.
 */
#include "engine/archive/BundleFormat.h"

#include <fmt/format.h>
#include <isa-l/crc.h>
#include <xxhash.h>

#include "engine/core/AsciiText.h"

namespace engine {

const char* AssetTypeName(AssetType type) {
    switch (type) {
        case AssetType::Text:
            return "text";
        case AssetType::Binary:
            return "binary";
        case AssetType::Template:
            return "template";
        case AssetType::Manifest:
            return "manifest";
        case AssetType::Scene:
            return "scene";
        case AssetType::Data:
            return "data";
        case AssetType::Mesh:
            return "mesh";
        case AssetType::Texture:
            return "texture";
        case AssetType::AudioClip:
            return "audio clip";
        case AssetType::Material:
            return "material";
        case AssetType::NavMesh:
            return "navigation mesh";
        case AssetType::AnimatorController:
            return "animator controller";
        case AssetType::AnimationClip:
            return "animation clip";
    }
    // Reached by a number cast to AssetType that matches no enumerator, such as 7. With no default
    // case, a compiler can warn when a new enumerator lacks a name.
    return "unknown";
}

bool IsKnownAssetType(uint8_t number) {
    // Refuses 0 and the gap from 7 to 15. A new type number outside these ranges stays unknown
    // until they are widened.
    return (number >= 1 && number <= 6) || (number >= 16 && number <= 22);
}

bool IsLoadableAssetType(AssetType type) {
    // Numbers from 16 up are named one by one, so widening IsKnownAssetType alone does not make a
    // new type loadable.
    return (static_cast<uint8_t>(type) >= 1 && static_cast<uint8_t>(type) <= 6) ||
           type == AssetType::Material || type == AssetType::Texture || type == AssetType::Mesh ||
           type == AssetType::NavMesh || type == AssetType::AnimatorController ||
           type == AssetType::AnimationClip || type == AssetType::AudioClip;
}

uint16_t BundleFormat::ReadU16(const uint8_t* p) {
    // Built byte by byte, so p needs no alignment and the host's byte order does not matter: the
    // bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t BundleFormat::ReadU32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; otherwise it would be promoted to a
    // signed int, where 0x80 << 24 does not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t BundleFormat::ReadU64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadU32(p)) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32);
}

void BundleFormat::WriteU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void BundleFormat::WriteU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void BundleFormat::WriteU64(uint8_t* p, uint64_t value) {
    WriteU32(p, static_cast<uint32_t>(value));
    WriteU32(p + 4, static_cast<uint32_t>(value >> 32));
}

Hash128 BundleFormat::ReadHash(const uint8_t* p) {
    uint32_t words[4];
    for (int w = 0; w < 4; ++w) {
        const uint8_t* q = p + 4 * w;
        words[w] = (static_cast<uint32_t>(q[0]) << 24) | (static_cast<uint32_t>(q[1]) << 16) |
                   (static_cast<uint32_t>(q[2]) << 8) | static_cast<uint32_t>(q[3]);
    }
    return {words[0], words[1], words[2], words[3]};
}

void BundleFormat::WriteHash(uint8_t* p, const Hash128& hash) {
    const uint32_t words[4] = {hash.u32_0, hash.u32_1, hash.u32_2, hash.u32_3};
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            // The shifts run 24, 16, 8, 0, so the word 0x11223344 is stored as 11 22 33 44, the
            // order ReadHash expects.
            p[4 * w + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
        }
    }
}

std::string BundleFormat::LookupKey(std::string_view name) {
    return AsciiText::Lower(name);
}

std::string BundleFormat::CheckAssetName(std::string_view name) {
    if (name.empty()) {
        return "an asset name must not be empty";
    }
    // Counts bytes, not characters: 1024 bytes pass and 1025 are refused.
    if (name.size() > kMaxNameLength) {
        return fmt::format("asset name of {} bytes is longer than {}", name.size(), kMaxNameLength);
    }
    if (name.find('\0') != std::string_view::npos) {
        return "an asset name must not contain a zero byte";
    }
    return {};
}

uint32_t BundleFormat::ComputeCrc(const uint8_t* file, size_t size) {
    // zlib's CRC-32, ten times faster than zlib computes it: it was a large share of
    // opening a bundle.
    const uint32_t crc = crc32_gzip_refl(0, file, kCrcOffset);
    // Continues from the first CRC and skips bytes 28 to 31, so the stored field need not be
    // zeroed first. A 64-byte file is covered as 28 plus 32 bytes. With a size below 32 the
    // subtraction would wrap around.
    return crc32_gzip_refl(crc, file + kCrcOffset + 4, size - kCrcOffset - 4);
}

// The state is allocated by xxHash and owned by this object until the destructor frees it.
BundleContentHasher::BundleContentHasher(uint32_t assetCount) : m_state(XXH3_createState()) {
    XXH3_128bits_reset(m_state);
    uint8_t count[4];
    BundleFormat::WriteU32(count, assetCount);
    XXH3_128bits_update(m_state, count, sizeof(count));
}

BundleContentHasher::~BundleContentHasher() {
    XXH3_freeState(m_state);
}

void BundleContentHasher::AddEntry(std::string_view name, AssetType type,
                                   uint64_t uncompressedSize) {
    // The length prefix marks where the name ends, so name bytes cannot be mistaken for the type
    // and size that follow.
    uint8_t length[2];
    BundleFormat::WriteU16(length, static_cast<uint16_t>(name.size()));
    XXH3_128bits_update(m_state, length, sizeof(length));
    XXH3_128bits_update(m_state, name.data(), name.size());
    const uint8_t typeByte = static_cast<uint8_t>(type);
    XXH3_128bits_update(m_state, &typeByte, 1);
    uint8_t size[8];
    BundleFormat::WriteU64(size, uncompressedSize);
    XXH3_128bits_update(m_state, size, sizeof(size));
}

void BundleContentHasher::AddData(const void* data, size_t size) {
    if (size > 0) {
        XXH3_128bits_update(m_state, data, size);
    }
}

Hash128 BundleContentHasher::Finish() {
    // Taking the digest leaves the state unchanged.
    const XXH128_hash_t h = XXH3_128bits_digest(m_state);
    return {static_cast<uint32_t>(h.high64 >> 32), static_cast<uint32_t>(h.high64),
            static_cast<uint32_t>(h.low64 >> 32), static_cast<uint32_t>(h.low64)};
}

}  // namespace engine
