#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Hash128.h"

struct XXH3_state_s;

namespace engine {

/// What an asset holds. The numbers are stored in bundle files: never renumber or reuse.
enum class AssetType : uint8_t {
    Text = 1,        ///< bytes read as text (UTF-8 or opaque ".bytes" content)
    Binary = 2,      ///< opaque bytes
    Template = 3,    ///< JSON text of a template object
    Manifest = 4,    ///< JSON text of a bundle manifest
    Scene = 5,       ///< JSON text of a scene: {"objects": [...]}
    Data = 6,        ///< JSON text of a data asset: {"type": class name, "fields": {...}}
    Mesh = 16,       ///< the mesh asset format (docs/mesh-format.md)
    Texture = 17,    ///< an encoded image (PNG, JPEG)
    AudioClip = 18,  ///< a packed clip (AudioClip::PackClip) or a bare WAV or Ogg Vorbis file
    Material = 19,   ///< JSON text of a material
    NavMesh = 20,             ///< a baked navigation mesh (docs/navigation.md)
    AnimatorController = 21,  ///< JSON text of an animator controller (docs/animation.md)
    AnimationClip = 22,       ///< JSON text of an animation clip
};

/// "text", "binary", ...; "unknown" for a number that is not an asset type.
const char* AssetTypeName(AssetType type);
bool IsKnownAssetType(uint8_t number);
/// Types that AssetBundle::LoadAsset turns into objects.
bool IsLoadableAssetType(AssetType type);

/// The byte layout of a bundle file, shared by the reader, the writer and the tools.
/// docs/bundle-format.md describes every field.
struct BundleFormat {
    static constexpr std::array<uint8_t, 8> kSignature = {'V', 'L', 'D', 'B', 'N', 'D', 'L', 0};
    static constexpr uint32_t kVersion = 1;

    // Header, 64 bytes at the start of the file.
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kVersionOffset = 8;
    static constexpr size_t kFlagsOffset = 12;
    static constexpr size_t kFileSizeOffset = 16;
    static constexpr size_t kAssetCountOffset = 24;
    static constexpr size_t kCrcOffset = 28;
    static constexpr size_t kContentHashOffset = 32;
    static constexpr size_t kTableSizeOffset = 48;
    static constexpr size_t kReservedOffset = 56;

    // Table entry: 32 fixed bytes, then the name.
    static constexpr size_t kEntryFixedSize = 32;
    static constexpr size_t kEntryOffsetOffset = 0;
    static constexpr size_t kEntryStoredSizeOffset = 8;
    static constexpr size_t kEntryUncompressedSizeOffset = 16;
    static constexpr size_t kEntryTypeOffset = 24;
    static constexpr size_t kEntryFlagsOffset = 25;
    static constexpr size_t kEntryNameLengthOffset = 26;
    static constexpr size_t kEntryReservedOffset = 28;

    static constexpr size_t kMaxNameLength = 1024;
    static constexpr uint8_t kEntryFlagLz4 = 0x01;
    /// An LZ4 block never expands its input by this factor or more; a table entry that
    /// claims so is refused before anything is allocated.
    static constexpr uint64_t kMaxLz4Ratio = 255;

    static uint16_t ReadU16(const uint8_t* p);
    static uint32_t ReadU32(const uint8_t* p);
    static uint64_t ReadU64(const uint8_t* p);
    static void WriteU16(uint8_t* p, uint16_t value);
    static void WriteU32(uint8_t* p, uint32_t value);
    static void WriteU64(uint8_t* p, uint64_t value);
    /// The 16 bytes of a stored content hash: each word big-endian, words in order, so the
    /// bytes read as the hash's text form (and as XXH128's canonical form).
    static Hash128 ReadHash(const uint8_t* p);
    static void WriteHash(uint8_t* p, const Hash128& hash);

    /// Names are looked up by their ASCII lower-case form.
    static std::string LookupKey(std::string_view name);
    /// "" when the name may be stored, else why not.
    static std::string CheckAssetName(std::string_view name);

    /// zlib CRC-32 of the whole file except the 4 bytes of the CRC field. size must be at
    /// least kHeaderSize.
    static uint32_t ComputeCrc(const uint8_t* file, size_t size);
};

/// Streams the content hash: XXH3-128 (seed 0) over the asset count, every table entry
/// (name length, name, type, uncompressed size) and then every asset's uncompressed bytes,
/// all in table order. Call AddEntry for every asset, then AddData for every asset.
class BundleContentHasher {
public:
    explicit BundleContentHasher(uint32_t assetCount);
    ~BundleContentHasher();
    BundleContentHasher(const BundleContentHasher&) = delete;
    BundleContentHasher& operator=(const BundleContentHasher&) = delete;

    void AddEntry(std::string_view name, AssetType type, uint64_t uncompressedSize);
    void AddData(const void* data, size_t size);
    /// The words are the XXH128 result's high and low halves, most significant first, so
    /// the text form equals the canonical XXH128 hex digits.
    Hash128 Finish();

private:
    XXH3_state_s* m_state;
};

}  // namespace engine
