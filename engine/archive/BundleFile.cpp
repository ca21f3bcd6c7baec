/*
 * Parses and checks a whole bundle image, then answers name lookups from it. Read builds a
 * BundleFile on the side and hands it out only when every check has passed, taking over the bytes
 * as its last step. Lookups go through two maps of table positions, one for full names and one for
 * names without their extension. Users of an entry rely on the ranges checked here and do not test
 * them again.
 */
#include "engine/archive/BundleFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <lz4.h>

namespace engine {
namespace {

using F = BundleFormat;

// Sizes an LZ4 block can have at all: the reader refuses anything else before allocating.
std::string CheckLz4Sizes(uint64_t storedSize, uint64_t size) {
    // Comes first because LZ4_compressBound takes an int; a larger size would not survive the cast
    // below.
    if (size > LZ4_MAX_INPUT_SIZE) {
        return fmt::format("an LZ4 block holds at most {} bytes, not {}", LZ4_MAX_INPUT_SIZE, size);
    }
    if (storedSize == 0 ||
        storedSize > static_cast<uint64_t>(LZ4_compressBound(static_cast<int>(size)))) {
        return fmt::format("{} compressed bytes cannot hold {} bytes", storedSize, size);
    }
    // Dividing avoids the overflow that storedSize times the ratio could have. Were the ratio 10,
    // 5 stored bytes could stand for 49 bytes (49 / 10 = 4) but not for 50 (50 / 10 = 5).
    if (size / F::kMaxLz4Ratio >= storedSize) {
        return fmt::format("{} compressed bytes cannot expand to {} bytes", storedSize, size);
    }
    return {};
}

}  // namespace

// Checks run from the outside in, so the first failure names the most basic fault: is it a
// bundle, is it whole, is it undamaged (CRC), is the table consistent. Every size is
// compared against what is left of the buffer before it is used.
FileBytes FileBytes::Allocate(size_t size) {
    FileBytes bytes;
    // Default-initialised: no byte is written until the reader writes it.
    bytes.m_raw.reset(new uint8_t[size]);
    bytes.m_rawSize = size;
    return bytes;
}

// Moves to a new buffer, so pointers into the old one become invalid. The size must be no smaller
// than what is kept, and the bytes after the kept part are uninitialised until written.
void FileBytes::Grow(size_t size, size_t kept) {
    FileBytes larger = Allocate(size);
    std::memcpy(larger.data(), data(), std::min(kept, this->size()));
    *this = std::move(larger);
}

void FileBytes::Truncate(size_t size) {
    // The bytes live either in m_raw or in m_vector. For the raw buffer only the count drops and
    // the allocation stays; a size above the present one changes nothing in both cases.
    if (m_raw) {
        m_rawSize = std::min(m_rawSize, size);
    } else if (size < m_vector.size()) {
        m_vector.resize(size);
    }
}

std::optional<BundleFile> BundleFile::Read(FileBytes bytes, std::string_view name,
                                           std::string* error) {
    const auto fail = [&](std::string reason) -> std::optional<BundleFile> {
        if (error != nullptr) {
            *error = fmt::format("bundle '{}': {}", name, reason);
        }
        return std::nullopt;
    };
    const uint8_t* p = bytes.data();
    const size_t fileSize = bytes.size();
    if (fileSize < F::kSignature.size() ||
        std::memcmp(p, F::kSignature.data(), F::kSignature.size()) != 0) {
        return fail("not a bundle file (no VLDBNDL signature)");
    }
    if (fileSize < F::kHeaderSize) {
        return fail(fmt::format("truncated: {} bytes, shorter than the {}-byte header", fileSize,
                                F::kHeaderSize));
    }
    const uint32_t version = F::ReadU32(p + F::kVersionOffset);
    if (version != F::kVersion) {
        return fail(fmt::format("format version {} is not supported (this build reads version {})",
                                version, F::kVersion));
    }
    const uint64_t claimedSize = F::ReadU64(p + F::kFileSizeOffset);
    if (claimedSize != fileSize) {
        return fail(fmt::format("the header gives a file size of {} bytes but there are {}{}",
                                claimedSize, fileSize,
                                claimedSize > fileSize ? " (truncated)" : ""));
    }
    const uint32_t storedCrc = F::ReadU32(p + F::kCrcOffset);
    const uint32_t computedCrc = F::ComputeCrc(p, fileSize);
    if (storedCrc != computedCrc) {
        return fail(
            fmt::format("CRC mismatch (stored {:08x}, computed {:08x}): the file is damaged",
                        storedCrc, computedCrc));
    }
    const uint32_t headerFlags = F::ReadU32(p + F::kFlagsOffset);
    if (headerFlags != 0) {
        return fail(fmt::format("unknown header flags {:#x}", headerFlags));
    }
    if (F::ReadU64(p + F::kReservedOffset) != 0) {
        return fail("reserved header bytes are not zero");
    }
    const uint64_t tableSize = F::ReadU64(p + F::kTableSizeOffset);
    // The file is known to hold a full header by now, so the subtraction cannot wrap, and the sum
    // in dataStart cannot overflow either.
    if (tableSize > fileSize - F::kHeaderSize) {
        return fail(fmt::format("a table of {} bytes does not fit in the file", tableSize));
    }
    const uint32_t count = F::ReadU32(p + F::kAssetCountOffset);
    // Every entry has a name of at least one byte.
    if (count > tableSize / (F::kEntryFixedSize + 1)) {
        return fail(fmt::format("{} assets cannot fit in a table of {} bytes", count, tableSize));
    }
    const uint64_t dataStart = F::kHeaderSize + tableSize;

    std::optional<BundleFile> bundle(std::in_place);
    bundle->m_assets.reserve(count);
    bundle->m_lookup.reserve(count);
    size_t pos = F::kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes dataStart, because it advances only over bytes already found to fit.
        // The unsigned differences here and in the name check depend on that.
        if (dataStart - pos < F::kEntryFixedSize) {
            return fail(fmt::format("table entry {} runs past the end of the table", i));
        }
        const uint8_t* e = p + pos;
        const size_t nameLength = F::ReadU16(e + F::kEntryNameLengthOffset);
        if (dataStart - pos - F::kEntryFixedSize < nameLength) {
            return fail(
                fmt::format("the name of table entry {} runs past the end of the table", i));
        }
        BundleAssetInfo info;
        info.name.assign(reinterpret_cast<const char*>(e + F::kEntryFixedSize), nameLength);
        if (std::string reason = F::CheckAssetName(info.name); !reason.empty()) {
            return fail(fmt::format("table entry {}: {}", i, reason));
        }
        const auto entryFail = [&](std::string reason) {
            return fail(fmt::format("asset '{}': {}", info.name, reason));
        };
        const uint8_t typeNumber = e[F::kEntryTypeOffset];
        if (!IsKnownAssetType(typeNumber)) {
            return entryFail(fmt::format("unknown asset type {}", typeNumber));
        }
        info.type = static_cast<AssetType>(typeNumber);
        const uint8_t entryFlags = e[F::kEntryFlagsOffset];
        if ((entryFlags & ~F::kEntryFlagLz4) != 0) {
            return entryFail(fmt::format("unknown entry flags {:#x}", entryFlags));
        }
        if (F::ReadU32(e + F::kEntryReservedOffset) != 0) {
            return entryFail("reserved entry bytes are not zero");
        }
        info.compressed = (entryFlags & F::kEntryFlagLz4) != 0;
        info.offset = F::ReadU64(e + F::kEntryOffsetOffset);
        info.storedSize = F::ReadU64(e + F::kEntryStoredSizeOffset);
        info.size = F::ReadU64(e + F::kEntryUncompressedSizeOffset);
        // The order matters: offset is held to fileSize before it is subtracted, and offset +
        // storedSize, which could overflow, is not formed. In a file of 1000 bytes, 100 bytes at
        // offset 900 pass and 101 do not.
        if (info.offset < dataStart || info.offset > fileSize ||
            info.storedSize > fileSize - info.offset) {
            return entryFail(
                fmt::format("{} bytes at offset {} lie outside the data area (bytes {} to {})",
                            info.storedSize, info.offset, dataStart, fileSize));
        }
        if (info.compressed) {
            if (std::string reason = CheckLz4Sizes(info.storedSize, info.size); !reason.empty()) {
                return entryFail(reason);
            }
        } else if (info.storedSize != info.size) {
            return entryFail(fmt::format("stored uncompressed in {} bytes but sized {}",
                                         info.storedSize, info.size));
        }
        std::string key = F::LookupKey(info.name);
        // The value is the entry's position in m_assets, which equals i since each pass appends
        // exactly one entry. emplace leaves an existing key alone and reports false, which exposes
        // the duplicate.
        if (!bundle->m_lookup.emplace(std::move(key), i).second) {
            return entryFail("the name appears twice (names ignore letter case)");
        }
        bundle->m_assets.push_back(std::move(info));
        pos += F::kEntryFixedSize + nameLength;
    }
    if (pos != dataStart) {
        return fail(fmt::format("{} bytes of the table follow its last entry", dataStart - pos));
    }
    // Short names: "UILogin" finds "UILogin.json", "login.lua" finds "login.lua.bytes"; the
    // first asset in table order wins, and a full name always wins over a short one.
    for (size_t i = 0; i < bundle->m_assets.size(); ++i) {
        const std::string& full = bundle->m_assets[i].name;
        const size_t dot = full.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            std::string shortKey = F::LookupKey(std::string_view(full).substr(0, dot));
            if (!bundle->m_lookup.contains(shortKey)) {
                bundle->m_shortLookup.emplace(std::move(shortKey), i);
            }
        }
    }

    std::vector<size_t> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Empty entries occupy no bytes, so they may share an offset with another asset.
        if (bundle->m_assets[i].storedSize > 0) {
            order.push_back(i);
        }
    }
    // Positions are sorted instead of the assets, because both lookup maps refer to the table
    // order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return bundle->m_assets[a].offset < bundle->m_assets[b].offset;
    });
    // Once sorted by offset, comparing neighbours is enough: if each block ends before the next
    // begins, no other pair can overlap. A block of 50 bytes at 100 allows the next at 150 but not
    // at 149; gaps are accepted.
    for (size_t k = 1; k < order.size(); ++k) {
        const BundleAssetInfo& before = bundle->m_assets[order[k - 1]];
        const BundleAssetInfo& after = bundle->m_assets[order[k]];
        if (after.offset < before.offset + before.storedSize) {
            return fail(
                fmt::format("the data of assets '{}' and '{}' overlap", before.name, after.name));
        }
    }

    // Taken over as stored; comparing it with the content needs the data unpacked, which does not
    // happen here.
    bundle->m_contentHash = F::ReadHash(p + F::kContentHashOffset);
    bundle->m_crc = storedCrc;
    // Must stay after the last use of p, which points into these bytes.
    bundle->m_bytes = std::move(bytes);
    return bundle;
}

const BundleAssetInfo* BundleFile::FindAsset(std::string_view assetName) const {
    const std::string key = F::LookupKey(assetName);
    auto it = m_lookup.find(key);
    if (it == m_lookup.end()) {
        it = m_shortLookup.find(key);
        if (it == m_shortLookup.end()) {
            return nullptr;
        }
    }
    return &m_assets[it->second];
}

const BundleAssetInfo* BundleFile::FindAsset(std::string_view assetName, AssetType type) const {
    const BundleAssetInfo* first = FindAsset(assetName);
    const std::string key = F::LookupKey(assetName);
    // A full-name match is final even when its type differs. Only a short name is searched
    // further: with "Hero.mat" before "Hero.png", asking for "Hero" as a Texture skips the
    // material and finds the picture.
    if (first == nullptr || first->type == type || m_lookup.contains(key)) {
        return first;
    }
    for (const BundleAssetInfo& info : m_assets) {
        const size_t dot = info.name.rfind('.');
        if (info.type == type && dot != std::string::npos && dot > 0 &&
            F::LookupKey(std::string_view(info.name).substr(0, dot)) == key) {
            return &info;
        }
    }
    // Returns the entry of the wrong type rather than nullptr, so callers have to compare the type
    // and can name the one they found.
    return first;
}

// The hash and CRC stay readable afterwards, while lookups find nothing because both maps are
// empty.
void BundleFile::Release() {
    m_lookup.clear();
    m_shortLookup.clear();
    m_assets.clear();
    m_bytes = FileBytes();
}

}  // namespace engine
