/*
 * Turns the entries of a checked bundle file into engine objects. The loaders end in Open, which
 * wraps a BundleFile; LoadAsset then finds an entry, has ReadEntry unpack it and MakeAsset parse
 * it by type, and keeps the result in m_loaded so later calls share it. Parsers that need other
 * assets come back into LoadAsset while the outer load is still running. Unload empties both the
 * cache and the file, and from then on m_unloaded turns loads away.
 */
#include "engine/archive/AssetBundle.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include <fmt/format.h>
#include <lz4.h>

#include "engine/anim/AnimatorController.h"
#include "engine/app/Files.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/DataAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshData.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Template.h"

namespace engine {
namespace {

using F = BundleFormat;

// Stores the reason if the caller wants one and hands back the failure value. T must be spelled
// out where the fallback is nullptr or std::nullopt, since it would otherwise be deduced as the
// type of that literal; with false it is deduced as bool.
template <class T>
T Fail(std::string* error, std::string text, T fallback) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return fallback;
}

}  // namespace

bool AssetBundle::CheckHeader(const uint8_t* data, size_t size) {
    // The size is compared before memcmp, so a buffer shorter than the signature is never read
    // past its end.
    return data != nullptr && size >= F::kSignature.size() &&
           std::memcmp(data, F::kSignature.data(), F::kSignature.size()) == 0;
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes,
                                                         std::string name, std::string* error) {
    // Read takes the name as a view for its error texts, so the string is moved on only
    // afterwards.
    std::optional<BundleFile> file = BundleFile::Read(std::move(bytes), name, error);
    if (!file) {
        return nullptr;
    }
    return Open(std::move(*file), std::move(name));
}

std::unique_ptr<AssetBundle> AssetBundle::Open(BundleFile file, std::string name) {
    // The constructor is private, which rules out std::make_unique here.
    auto bundle = std::unique_ptr<AssetBundle>(new AssetBundle());
    bundle->m_file = std::move(file);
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
    // The stored hash is compared first because that needs no decompression. It is only what the
    // file says about itself, so VerifyContent must still recompute it from the data; either check
    // alone would let through content that does not belong to expectedHash.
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

// Destroying a bundle that was not unloaded drops its shares in the loaded assets but retires none
// of them.
AssetBundle::~AssetBundle() = default;

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    names.reserve(assets().size());
    for (const BundleAssetInfo& info : assets()) {
        names.push_back(info.name);
    }
    return names;
}

// Short names count too: with "UILogin.json" in the table, "UILogin" is contained as well.
bool AssetBundle::Contains(std::string_view assetName) const {
    return FindAsset(assetName) != nullptr;
}

// Expects an entry of this bundle's own table, with the file not yet released. BundleFile::Read
// has checked that offset and storedSize lie inside the bytes, so they are used here without
// another test. The result is a copy that does not depend on the bundle.
std::optional<std::vector<uint8_t>> AssetBundle::ReadEntry(const BundleAssetInfo& info,
                                                           std::string* error) const {
    const uint8_t* stored = m_file.bytes().data() + info.offset;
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
    // A negative result means malformed data or output that would not fit. A short one is refused
    // as well: 90 bytes written for an entry of size 100 would leave ten zero bytes at the end
    // that pass for content.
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

// Hashes the name, type and size of all entries first, then all their data, both in table order.
// The hash depends on that sequence, so merging the two loops would change the result for the same
// file. One asset is unpacked at a time, which keeps the memory needed to the largest of them
// rather than their sum.
bool AssetBundle::VerifyContent(std::string* error) const {
    // Release empties the table but keeps the stored hash, so without this test an empty list
    // would be hashed and reported as a mismatch.
    if (m_unloaded) {
        return Fail(error, fmt::format("bundle '{}' is unloaded", name()), false);
    }
    const std::vector<BundleAssetInfo>& entries = m_file.assets();
    BundleContentHasher hasher(static_cast<uint32_t>(entries.size()));
    for (const BundleAssetInfo& info : entries) {
        hasher.AddEntry(info.name, info.type, info.size);
    }
    for (const BundleAssetInfo& info : entries) {
        const std::optional<std::vector<uint8_t>> bytes = ReadEntry(info, error);
        if (!bytes) {
            return false;
        }
        hasher.AddData(bytes->data(), bytes->size());
    }
    const Hash128 computed = hasher.Finish();
    if (computed != contentHash()) {
        return Fail(error,
                    fmt::format("bundle '{}': content hash mismatch (stored {}, computed {})",
                                name(), contentHash().ToString(), computed.ToString()),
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
    // Bypasses m_loaded: each call unpacks again, and the type plays no part, so this also serves
    // assets that have no loader.
    return ReadEntry(*info, error);
}

std::shared_ptr<Asset> AssetBundle::MakeAsset(const BundleAssetInfo& info,
                                              std::vector<uint8_t> bytes, std::string* error) {
    // A view into bytes, not a copy. The Text and Binary case moves the buffer away and therefore
    // must not use it; the parsing cases leave bytes in place until they return.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (info.type) {
        case AssetType::Text:
        case AssetType::Binary:
            return std::make_shared<TextAsset>(info.name, info.type, std::move(bytes));
        case AssetType::Template: {
            auto tree = Template::Parse(text, info.name, error);
            if (tree != nullptr) {
                tree->SetAssetSource(AssetSource());
            }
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
            if (tree != nullptr) {
                tree->SetAssetSource(AssetSource());
            }
            return tree ? std::make_shared<TemplateAsset>(info.name, info.type, std::move(tree))
                        : nullptr;
        }
        case AssetType::Manifest:
            return BundleManifest::Parse(text, info.name, error);
        case AssetType::Data:
            return DataAsset::Parse(text, info.name, error);
        case AssetType::Material: {
            const Template::AssetSource source = AssetSource();
            // The lambda refers to the local source, so it may be called only while Parse runs. An
            // asset that is not a Texture comes out of the cast as nullptr.
            return Material::Parse(text, info.name, error, [&source](std::string_view texture) {
                return std::dynamic_pointer_cast<Texture>(source(texture, AssetType::Texture));
            });
        }
        case AssetType::Texture:
            return Texture2D::Decode(bytes, info.name, error);
        case AssetType::NavMesh:
            return NavMeshData::Parse(bytes.data(), bytes.size(), info.name, error);
        case AssetType::AnimationClip:
            return AnimationClip::Parse(text, info.name, error);
        case AssetType::AnimatorController: {
            // A controller's clips are assets of the same bundle.
            const auto clips =
                [this](std::string_view clip) -> std::shared_ptr<const AnimationClip> {
                // Enters LoadAsset again before the controller itself is cached; the clips land in
                // m_loaded first and are shared with other controllers that name them.
                return LoadAsset<AnimationClip>(clip, AssetType::AnimationClip);
            };
            return AnimatorController::Parse(text, info.name, clips, error);
        }
        case AssetType::Mesh:
            return Mesh::Decode(bytes, info.name, error);
        case AssetType::AudioClip:
            return AudioClip::Decode(bytes, info.name, error);
        default:
            return Fail<std::shared_ptr<Asset>>(
                error, fmt::format("{} assets have no loader", AssetTypeName(info.type)), nullptr);
    }
}

// Templates and materials name other assets of the same bundle; they are looked up while
// the bundle is open, through its handle, so a source that outlives it finds nothing.
Template::AssetSource AssetBundle::AssetSource() const {
    return
        [id = instanceId()](std::string_view assetName, AssetType type) -> std::shared_ptr<Asset> {
            // A bundle that still exists but is unloaded is found here, and LoadAsset then warns
            // and gives nullptr.
            auto* bundle = dynamic_cast<AssetBundle*>(ObjectDB::Find(id));
            return bundle != nullptr ? bundle->LoadAsset(assetName, type) : nullptr;
        };
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName, AssetType type) {
    ENGINE_WARN_IF(m_unloaded, nullptr, "LoadAsset: bundle '{}' is unloaded", name());
    const BundleAssetInfo* info = FindAsset(assetName, type);
    ENGINE_WARN_IF(info == nullptr, nullptr, "LoadAsset: bundle '{}' has no asset '{}'", name(),
                   assetName);
    // The typed lookup can still return an entry of another type, for instance when the full name
    // matches, so the type has to be compared here.
    ENGINE_WARN_IF(info->type != type, nullptr,
                   "LoadAsset: asset '{}' in bundle '{}' is a {} asset, not {}", info->name, name(),
                   AssetTypeName(info->type), AssetTypeName(type));
    ENGINE_WARN_IF(!IsLoadableAssetType(type), nullptr,
                   "LoadAsset: asset '{}' in bundle '{}': {} assets have no loader", info->name,
                   name(), AssetTypeName(type));
    // The key comes from the entry's full name, not from the name asked for. "UILogin",
    // "uilogin.json" and "UILogin.json" thus share one cached object instead of making three.
    std::string key = F::LookupKey(info->name);
    if (const auto it = m_loaded.find(key); it != m_loaded.end()) {
        return it->second;
    }
    std::string error;
    std::shared_ptr<Asset> asset;
    // Exceptions from unpacking or parsing end here and become the text of the warning below. A
    // failure is not cached, so the next call tries again and warns again.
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
    // Inserted by key rather than through the iterator of the earlier find, because nested loads
    // inside MakeAsset may have added entries and rehashed the map.
    m_loaded.emplace(std::move(key), asset);
    return asset;
}

std::optional<std::string> AssetBundle::LoadText(std::string_view assetName) {
    const BundleAssetInfo* info = m_unloaded ? nullptr : FindAsset(assetName);
    // A missing asset or an unloaded bundle is treated as Text, so that LoadAsset below gives the
    // usual warning and this returns std::nullopt. The type warning therefore applies only when
    // info points to an entry.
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
    // Retiring has to come before the clear, as m_loaded is the bundle's only list of what it
    // loaded. Objects nobody else holds are destroyed by the clear in either case.
    if (unloadAllLoadedObjects) {
        for (auto& [key, asset] : m_loaded) {
            asset->Retire();
        }
    }
    m_loaded.clear();
    // Entry pointers handed out by FindAsset dangle from here on.
    m_file.Release();
    m_unloaded = true;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName,
                                                                AssetType type) {
    // Repeats LoadAsset's tests without its warnings, so a caller can probe for an asset quietly.
    // The load itself runs right here, before the request exists. Data that turns out to be
    // damaged still yields a request, one whose asset stays nullptr after it is done.
    const BundleAssetInfo* info = m_unloaded ? nullptr : FindAsset(assetName, type);
    if (info == nullptr || info->type != type || !IsLoadableAssetType(type)) {
        return nullptr;
    }
    return std::make_shared<AssetBundleRequest>(LoadAsset(assetName, type));
}

}  // namespace engine
