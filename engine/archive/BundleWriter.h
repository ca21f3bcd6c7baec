#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/archive/BundleFormat.h"
#include "engine/core/Hash128.h"

namespace engine {

/// Builds one bundle file. The output depends only on the assets added and their order, so
/// the same content packs to the same bytes and the same content hash.
class BundleWriter {
public:
    /// false, with the reason in *error, for a bad name, a name already added (names
    /// compare without regard to ASCII letter case) or an unknown type. With compress, the
    /// data is stored LZ4-compressed when that makes it smaller; otherwise as it is.
    bool Add(std::string_view name, AssetType type, std::span<const uint8_t> data,
             bool compress = true, std::string* error = nullptr);
    bool AddText(std::string_view name, AssetType type, std::string_view text, bool compress = true,
                 std::string* error = nullptr);

    size_t assetCount() const { return m_entries.size(); }
    /// The content hash the finished file will carry.
    Hash128 ContentHash() const;
    /// The whole file.
    std::vector<uint8_t> Finish() const;
    /// Finish, written to a temporary name and renamed into place.
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Entry {
        std::string name;
        AssetType type;
        std::vector<uint8_t> data;  ///< uncompressed, for the content hash
        std::vector<uint8_t> lz4;   ///< the stored form when compressed, else empty
        bool compressed;
    };
    std::vector<Entry> m_entries;
    std::unordered_set<std::string> m_keys;
};

}  // namespace engine
