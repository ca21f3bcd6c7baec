#include "engine/archive/AssetBundle.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include <fmt/format.h>
#include <lz4.h>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/archive/BundleManifest.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Template.h"

namespace engine {
namespace {

using F = BundleFormat;

template <class T>
T Fail(std::string* error, std::string text, T fallback) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return fallback;
}

// Sizes an LZ4 block can have at all: the reader refuses anything else before allocating.
std::string CheckLz4Sizes(uint64_t storedSize, uint64_t size) {
    if (size > LZ4_MAX_INPUT_SIZE) {
        return fmt::format("an LZ4 block holds at most {} bytes, not {}", LZ4_MAX_INPUT_SIZE, size);
    }
    if (storedSize == 0 ||
        storedSize > static_cast<uint64_t>(LZ4_compressBound(static_cast<int>(size)))) {
        return fmt::format("{} compressed bytes cannot hold {} bytes", storedSize, size);
    }
    if (size / F::kMaxLz4Ratio >= storedSize) {
        return fmt::format("{} compressed bytes cannot expand to {} bytes", storedSize, size);
    }
    return {};
}

}  // namespace

bool AssetBundle::CheckHeader(const uint8_t* data, size_t size) {
    return data != nullptr && size >= F::kSignature.size() &&
           std::memcmp(data, F::kSignature.data(), F::kSignature.size()) == 0;
}

// Checks run from the outside in, so the first failure names the most basic fault: is it a
// bundle, is it whole, is it undamaged (CRC), is the table consistent. Every size is
// compared against what is left of the buffer before it is used.
std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes,
                                                         std::string name, std::string* error) {
    const auto fail = [&](std::string reason) {
        return Fail<std::unique_ptr<AssetBundle>>(
            error, fmt::format("bundle '{}': {}", name, reason), nullptr);
    };
    const uint8_t* p = bytes.data();
    const size_t fileSize = bytes.size();
    if (!CheckHeader(p, fileSize)) {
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
    if (tableSize > fileSize - F::kHeaderSize) {
        return fail(fmt::format("a table of {} bytes does not fit in the file", tableSize));
    }
    const uint32_t count = F::ReadU32(p + F::kAssetCountOffset);
    // Every entry has a name of at least one byte.
    if (count > tableSize / (F::kEntryFixedSize + 1)) {
        return fail(fmt::format("{} assets cannot fit in a table of {} bytes", count, tableSize));
    }
    const uint64_t dataStart = F::kHeaderSize + tableSize;

    auto bundle = std::unique_ptr<AssetBundle>(new AssetBundle());
    bundle->m_assets.reserve(count);
    size_t pos = F::kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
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
        if (bundle->m_assets[i].storedSize > 0) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return bundle->m_assets[a].offset < bundle->m_assets[b].offset;
    });
    for (size_t k = 1; k < order.size(); ++k) {
        const BundleAssetInfo& before = bundle->m_assets[order[k - 1]];
        const BundleAssetInfo& after = bundle->m_assets[order[k]];
        if (after.offset < before.offset + before.storedSize) {
            return fail(
                fmt::format("the data of assets '{}' and '{}' overlap", before.name, after.name));
        }
    }

    bundle->m_contentHash = F::ReadHash(p + F::kContentHashOffset);
    bundle->m_crc = storedCrc;
    bundle->m_bytes = std::move(bytes);
    bundle->SetName(std::move(name));
    return bundle;
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       std::string* error) {
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path, error);
    if (!bytes) {
        return nullptr;
    }
    return LoadFromMemory(std::move(*bytes), path, error);
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes,
                                                         std::string name,
                                                         const Hash128& expectedHash,
                                                         std::string* error) {
    std::unique_ptr<AssetBundle> bundle = LoadFromMemory(std::move(bytes), name, error);
    if (!bundle) {
        return nullptr;
    }
    if (bundle->contentHash() != expectedHash) {
        return Fail<std::unique_ptr<AssetBundle>>(
            error,
            fmt::format("bundle '{}': content hash {} is not the expected {}", bundle->name(),
                        bundle->contentHash().ToString(), expectedHash.ToString()),
            nullptr);
    }
    if (!bundle->VerifyContent(error)) {
        return nullptr;
    }
    return bundle;
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       const Hash128& expectedHash,
                                                       std::string* error) {
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path, error);
    if (!bytes) {
        return nullptr;
    }
    return LoadFromMemory(std::move(*bytes), path, expectedHash, error);
}

AssetBundle::~AssetBundle() = default;

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    names.reserve(m_assets.size());
    for (const BundleAssetInfo& info : m_assets) {
        names.push_back(info.name);
    }
    return names;
}

bool AssetBundle::Contains(std::string_view assetName) const {
    return FindAsset(assetName) != nullptr;
}

const BundleAssetInfo* AssetBundle::FindAsset(std::string_view assetName) const {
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

std::optional<std::vector<uint8_t>> AssetBundle::ReadEntry(const BundleAssetInfo& info,
                                                           std::string* error) const {
    const uint8_t* stored = m_bytes.data() + info.offset;
    if (!info.compressed) {
        return std::vector<uint8_t>(stored, stored + info.storedSize);
    }
    // Opening checked both sizes against LZ4's limits, so they fit an int; a plausible size
    // may still be more memory than there is.
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(info.size));
    } catch (const std::bad_alloc&) {
        return Fail<std::optional<std::vector<uint8_t>>>(
            error,
            fmt::format("bundle '{}': asset '{}': cannot allocate {} bytes", name(), info.name,
                        info.size),
            std::nullopt);
    }
    const int written = LZ4_decompress_safe(
        reinterpret_cast<const char*>(stored), reinterpret_cast<char*>(out.data()),
        static_cast<int>(info.storedSize), static_cast<int>(info.size));
    if (written < 0 || static_cast<uint64_t>(written) != info.size) {
        return Fail<std::optional<std::vector<uint8_t>>>(
            error,
            fmt::format("bundle '{}': asset '{}' is damaged: its LZ4 data does not decompress "
                        "to {} bytes",
                        name(), info.name, info.size),
            std::nullopt);
    }
    return out;
}

bool AssetBundle::VerifyContent(std::string* error) const {
    if (m_unloaded) {
        return Fail(error, fmt::format("bundle '{}' is unloaded", name()), false);
    }
    BundleContentHasher hasher(static_cast<uint32_t>(m_assets.size()));
    for (const BundleAssetInfo& info : m_assets) {
        hasher.AddEntry(info.name, info.type, info.size);
    }
    for (const BundleAssetInfo& info : m_assets) {
        const std::optional<std::vector<uint8_t>> bytes = ReadEntry(info, error);
        if (!bytes) {
            return false;
        }
        hasher.AddData(bytes->data(), bytes->size());
    }
    const Hash128 computed = hasher.Finish();
    if (computed != m_contentHash) {
        return Fail(error,
                    fmt::format("bundle '{}': content hash mismatch (stored {}, computed {})",
                                name(), m_contentHash.ToString(), computed.ToString()),
                    false);
    }
    return true;
}

std::optional<std::vector<uint8_t>> AssetBundle::ReadAssetBytes(std::string_view assetName,
                                                                std::string* error) const {
    using Result = std::optional<std::vector<uint8_t>>;
    if (m_unloaded) {
        return Fail<Result>(error, fmt::format("bundle '{}' is unloaded", name()), std::nullopt);
    }
    const BundleAssetInfo* info = FindAsset(assetName);
    if (info == nullptr) {
        return Fail<Result>(error, fmt::format("bundle '{}' has no asset '{}'", name(), assetName),
                            std::nullopt);
    }
    return ReadEntry(*info, error);
}

std::shared_ptr<Asset> AssetBundle::MakeAsset(const BundleAssetInfo& info,
                                              std::vector<uint8_t> bytes,
                                              std::string* error) const {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (info.type) {
        case AssetType::Text:
        case AssetType::Binary:
            return std::make_shared<TextAsset>(info.name, info.type, std::move(bytes));
        case AssetType::Template: {
            auto tree = Template::Parse(text, info.name, error);
            return tree ? std::make_shared<TemplateAsset>(info.name, info.type, std::move(tree))
                        : nullptr;
        }
        case AssetType::Scene: {
            // Template::FromJson would also take a lone object; a scene must list its objects.
            Template::Json json = Template::Json::parse(text, nullptr, false);
            if (json.is_discarded()) {
                return Fail<std::shared_ptr<Asset>>(
                    error, fmt::format("scene '{}' is not valid JSON", info.name), nullptr);
            }
            if (!json.is_object() || !json.contains("objects")) {
                return Fail<std::shared_ptr<Asset>>(
                    error, fmt::format("scene '{}' has no \"objects\" list", info.name), nullptr);
            }
            auto tree = Template::FromJson(std::move(json), info.name, error);
            return tree ? std::make_shared<TemplateAsset>(info.name, info.type, std::move(tree))
                        : nullptr;
        }
        case AssetType::Manifest:
            return BundleManifest::Parse(text, info.name, error);
        case AssetType::Material:
            return Material::Parse(text, info.name, error);
        case AssetType::Texture:
            return Texture2D::Decode(bytes, info.name, error);
        default:
            return Fail<std::shared_ptr<Asset>>(
                error, fmt::format("{} assets have no loader", AssetTypeName(info.type)), nullptr);
    }
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName, AssetType type) {
    ENGINE_WARN_IF(m_unloaded, nullptr, "LoadAsset: bundle '{}' is unloaded", name());
    const BundleAssetInfo* info = FindAsset(assetName);
    ENGINE_WARN_IF(info == nullptr, nullptr, "LoadAsset: bundle '{}' has no asset '{}'", name(),
                   assetName);
    ENGINE_WARN_IF(info->type != type, nullptr,
                   "LoadAsset: asset '{}' in bundle '{}' is a {} asset, not {}", info->name, name(),
                   AssetTypeName(info->type), AssetTypeName(type));
    ENGINE_WARN_IF(!IsLoadableAssetType(type), nullptr,
                   "LoadAsset: asset '{}' in bundle '{}': {} assets have no loader", info->name,
                   name(), AssetTypeName(type));
    std::string key = F::LookupKey(info->name);
    if (const auto it = m_loaded.find(key); it != m_loaded.end()) {
        return it->second;
    }
    std::string error;
    std::shared_ptr<Asset> asset;
    try {
        std::optional<std::vector<uint8_t>> bytes = ReadEntry(*info, &error);
        if (bytes) {
            asset = MakeAsset(*info, std::move(*bytes), &error);
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    ENGINE_WARN_IF(asset == nullptr, nullptr, "LoadAsset: asset '{}' in bundle '{}': {}",
                   info->name, name(), error);
    m_loaded.emplace(std::move(key), asset);
    return asset;
}

std::optional<std::string> AssetBundle::LoadText(std::string_view assetName) {
    const BundleAssetInfo* info = m_unloaded ? nullptr : FindAsset(assetName);
    const AssetType type = info != nullptr ? info->type : AssetType::Text;
    ENGINE_WARN_IF(type != AssetType::Text && type != AssetType::Binary, std::nullopt,
                   "LoadText: asset '{}' in bundle '{}' is a {} asset, not text", info->name,
                   name(), AssetTypeName(type));
    const auto asset = LoadAsset<TextAsset>(assetName, type);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return asset->text();
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (m_unloaded) {
        return;
    }
    if (unloadAllLoadedObjects) {
        for (auto& [key, asset] : m_loaded) {
            asset->Retire();
        }
    }
    m_loaded.clear();
    m_lookup.clear();
    m_shortLookup.clear();
    m_assets.clear();
    std::vector<uint8_t>().swap(m_bytes);
    m_unloaded = true;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName,
                                                                AssetType type) {
    const BundleAssetInfo* info = m_unloaded ? nullptr : FindAsset(assetName);
    if (info == nullptr || info->type != type || !IsLoadableAssetType(type)) {
        return nullptr;
    }
    return std::make_shared<AssetBundleRequest>(LoadAsset(assetName, type));
}

}  // namespace engine
