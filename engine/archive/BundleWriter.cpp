/*
 * Collects assets in memory and lays them out as one file: a fixed-size header, a table with one
 * variable-length entry per asset, then the stored bytes. Adding does the checking and
 * compressing, so finishing only has to measure, copy and seal. The order of adding sets the order
 * of the table, the data and the content hash. That hash covers uncompressed bytes, while the
 * checksum covers the finished file and so is written last.
 */
#include "engine/archive/BundleWriter.h"

#include <cstring>

#include <fmt/format.h>
#include <lz4.h>
#include <lz4hc.h>

#include "engine/app/Files.h"
#include "engine/core/Fail.h"

namespace engine {
namespace {

// Packing runs once per release while every client decompresses, so the slower, tighter
// high-compression mode pays; its output is as deterministic as the fast mode's.
std::vector<uint8_t> CompressIfSmaller(std::span<const uint8_t> data) {
    // An empty result means "store as it is". The upper limit also fits an int, so the narrowing
    // below loses nothing.
    if (data.empty() || data.size() > LZ4_MAX_INPUT_SIZE) {
        return {};
    }
    const int srcSize = static_cast<int>(data.size());
    // The bound is LZ4's worst case, 1019 bytes for 1000 of input, so incompressible data still
    // fits and is turned down by size afterwards.
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(srcSize)));
    const int written = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
                                        reinterpret_cast<char*>(out.data()), srcSize,
                                        static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT);
    // Equal size counts as no gain: 100 bytes that pack to 100 stay raw and spare the reader a
    // decompression.
    if (written <= 0 || static_cast<size_t>(written) >= data.size()) {
        return {};
    }
    out.resize(static_cast<size_t>(written));
    // The entry lives as long as the writer, so the unused part of the worst-case buffer is given
    // back.
    out.shrink_to_fit();
    return out;
}

}  // namespace

bool BundleWriter::Add(std::string_view name, AssetType type, std::span<const uint8_t> data,
                       bool compress, std::string* error) {
    if (std::string reason = BundleFormat::CheckAssetName(name); !reason.empty()) {
        return Fail(error, std::move(reason));
    }
    if (!IsKnownAssetType(static_cast<uint8_t>(type))) {
        return Fail(error, fmt::format("asset '{}': {} is not an asset type", name,
                                       static_cast<unsigned>(type)));
    }
    // The header's asset count is 32 bits wide; this keeps the casts in ContentHash and Finish
    // lossless.
    if (m_entries.size() >= UINT32_MAX) {
        return Fail(error, "a bundle holds at most 4294967295 assets");
    }
    // Only the key is compared; the entry keeps the name as the caller spelled it.
    std::string key = BundleFormat::LookupKey(name);
    if (m_keys.count(key) != 0) {
        return Fail(error, fmt::format("asset name '{}' is already in the bundle (names ignore "
                                       "letter case)",
                                       name));
    }
    // The bytes are copied, so the caller's span need not outlive the call.
    Entry entry{std::string(name), type, std::vector<uint8_t>(data.begin(), data.end()), {}, false};
    if (compress) {
        entry.lz4 = CompressIfSmaller(data);
        entry.compressed = !entry.lz4.empty();
    }
    // Nothing is stored before every check has passed, so a refused asset leaves the writer as it
    // was.
    m_keys.insert(std::move(key));
    m_entries.push_back(std::move(entry));
    return true;
}

bool BundleWriter::AddText(std::string_view name, AssetType type, std::string_view text,
                           bool compress, std::string* error) {
    return Add(name, type,
               std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
               compress, error);
}

Hash128 BundleWriter::ContentHash() const {
    BundleContentHasher hasher(static_cast<uint32_t>(m_entries.size()));
    // Names, types and sizes of all entries go in before any data. Sizes are the uncompressed
    // ones, so packing with or without compression gives the same hash.
    for (const Entry& e : m_entries) {
        hasher.AddEntry(e.name, e.type, e.data.size());
    }
    for (const Entry& e : m_entries) {
        hasher.AddData(e.data.data(), e.data.size());
    }
    return hasher.Finish();
}

std::vector<uint8_t> BundleWriter::Finish() const {
    using F = BundleFormat;
    // Measuring first lets the buffer be allocated once, so pointers into it stay valid. Names "a"
    // and "bc" make a table of two fixed parts plus 3 bytes.
    size_t tableSize = 0;
    size_t dataSize = 0;
    for (const Entry& e : m_entries) {
        tableSize += F::kEntryFixedSize + e.name.size();
        dataSize += e.compressed ? e.lz4.size() : e.data.size();
    }
    const size_t fileSize = F::kHeaderSize + tableSize + dataSize;
    // Bytes that no write below touches stay zero, which keeps the output repeatable.
    std::vector<uint8_t> file(fileSize, 0);
    uint8_t* p = file.data();
    std::memcpy(p, F::kSignature.data(), F::kSignature.size());
    F::WriteU32(p + F::kVersionOffset, F::kVersion);
    F::WriteU64(p + F::kFileSizeOffset, fileSize);
    F::WriteU32(p + F::kAssetCountOffset, static_cast<uint32_t>(m_entries.size()));
    F::WriteHash(p + F::kContentHashOffset, ContentHash());
    F::WriteU64(p + F::kTableSizeOffset, tableSize);

    // Data follows the table in table order, without gaps.
    size_t entryPos = F::kHeaderSize;
    // Counted from the start of the file, not of the data area; entries store it that way.
    size_t dataPos = F::kHeaderSize + tableSize;
    for (const Entry& e : m_entries) {
        const std::vector<uint8_t>& stored = e.compressed ? e.lz4 : e.data;
        uint8_t* entry = p + entryPos;
        F::WriteU64(entry + F::kEntryOffsetOffset, dataPos);
        F::WriteU64(entry + F::kEntryStoredSizeOffset, stored.size());
        F::WriteU64(entry + F::kEntryUncompressedSizeOffset, e.data.size());
        entry[F::kEntryTypeOffset] = static_cast<uint8_t>(e.type);
        entry[F::kEntryFlagsOffset] = e.compressed ? F::kEntryFlagLz4 : 0;
        F::WriteU16(entry + F::kEntryNameLengthOffset, static_cast<uint16_t>(e.name.size()));
        std::memcpy(entry + F::kEntryFixedSize, e.name.data(), e.name.size());
        entryPos += F::kEntryFixedSize + e.name.size();
        // An empty vector may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (!stored.empty()) {
            std::memcpy(p + dataPos, stored.data(), stored.size());
        }
        dataPos += stored.size();
    }
    // Has to stay the last write: a later change to the bytes it covers would make the stored
    // checksum wrong.
    F::WriteU32(p + F::kCrcOffset, F::ComputeCrc(p, fileSize));
    return file;
}

bool BundleWriter::WriteFile(const std::string& path, std::string* error) const {
    const std::vector<uint8_t> file = Finish();
    return WriteFileAtomic(path, std::span<const uint8_t>(file), error);
}

}  // namespace engine
