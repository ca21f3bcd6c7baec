#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/archive/BundleFormat.h"
#include "engine/core/Hash128.h"

namespace engine {

/// One table-of-contents entry as the reader sees it.
struct BundleAssetInfo {
    std::string name;
    AssetType type = AssetType::Binary;
    uint64_t size = 0;        ///< uncompressed bytes
    uint64_t storedSize = 0;  ///< bytes in the file
    uint64_t offset = 0;      ///< from the start of the file
    bool compressed = false;
};

/// The bytes of a whole file: a vector handed over, or a buffer that a reader fills without
/// clearing it first (clearing would touch every page twice, once to clear and once to read).
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::vector<uint8_t> bytes) : m_vector(std::move(bytes)) {}
    /// size bytes whose values are unset until written.
    static FileBytes Allocate(size_t size);

    const uint8_t* data() const { return m_raw ? m_raw.get() : m_vector.data(); }
    uint8_t* data() { return m_raw ? m_raw.get() : m_vector.data(); }
    size_t size() const { return m_raw ? m_rawSize : m_vector.size(); }
    /// A larger buffer with the first kept bytes copied (a file that grew while read).
    void Grow(size_t size, size_t kept);
    /// Drops the bytes past size.
    void Truncate(size_t size);

private:
    std::vector<uint8_t> m_vector;
    std::unique_ptr<uint8_t[]> m_raw;
    size_t m_rawSize = 0;
};

/// A bundle file's bytes with the header, the CRC and the table checked and read: plain
/// data, so it may be read on any thread (the web layer's file readers do) and handed to
/// AssetBundle on the main thread. A value type; moving it moves the bytes.
class BundleFile {
public:
    BundleFile() = default;

    /// std::nullopt, with the reason in *error ("bundle 'NAME': ..."), for bytes that are not
    /// a whole, consistent bundle. Checks the signature, version, sizes, the CRC over the
    /// whole file and every table entry; the content hash is not checked here.
    static std::optional<BundleFile> Read(FileBytes bytes, std::string_view name,
                                          std::string* error = nullptr);
    static std::optional<BundleFile> Read(std::vector<uint8_t> bytes, std::string_view name,
                                          std::string* error = nullptr) {
        return Read(FileBytes(std::move(bytes)), name, error);
    }

    std::span<const uint8_t> bytes() const { return {m_bytes.data(), m_bytes.size()}; }
    const std::vector<BundleAssetInfo>& assets() const { return m_assets; }
    const Hash128& contentHash() const { return m_contentHash; }
    uint32_t crc() const { return m_crc; }
    /// Names are matched without regard to ASCII letter case; a name without its last
    /// extension finds the first asset that has it. nullptr when there is none.
    const BundleAssetInfo* FindAsset(std::string_view assetName) const;
    /// The same, except that a short name several assets share finds the first of them of
    /// that type ("body" for a template finds "body.json" even after "body.mesh").
    const BundleAssetInfo* FindAsset(std::string_view assetName, AssetType type) const;
    /// Drops the bytes and the table; the content hash and CRC stay readable.
    void Release();

private:
    FileBytes m_bytes;
    std::vector<BundleAssetInfo> m_assets;
    std::unordered_map<std::string, size_t> m_lookup;
    std::unordered_map<std::string, size_t> m_shortLookup;
    Hash128 m_contentHash;
    uint32_t m_crc = 0;
};

}  // namespace engine
