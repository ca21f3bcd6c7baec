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

#include "engine/archive/Asset.h"
#include "engine/archive/BundleFile.h"
#include "engine/archive/BundleFormat.h"
#include "engine/core/Hash128.h"
#include "engine/resources/Template.h"

namespace engine {

class AssetBundleRequest;

/// An opened bundle file. Opening checks the signature, version, sizes, the table and the
/// CRC; the content hash is checked when every asset is read (VerifyContent) or by the
/// loaders that are given an expected hash. Single asset reads check the LZ4 data but not
/// the content hash. Nothing is read outside the file's bytes. Main thread only.
class AssetBundle : public Object {
public:
    /// true when at least 8 bytes are given and they are the format's signature.
    static bool CheckHeader(const uint8_t* data, size_t size);
    static bool CheckHeader(std::span<const uint8_t> bytes) {
        return CheckHeader(bytes.data(), bytes.size());
    }

    /// nullptr, with the reason in *error, for bytes that are not a whole, consistent bundle.
    static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string name,
                                                       std::string* error = nullptr);
    /// The bundle of a file read and checked already (BundleFile::Read, on any thread).
    static std::unique_ptr<AssetBundle> Open(BundleFile file, std::string name);
    /// The bundle is named after the path.
    static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path,
                                                     std::string* error = nullptr);
    /// As above, and the stored content hash must be expectedHash and every asset must
    /// decompress to content of that hash (VerifyContent), so this reads the whole bundle.
    static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string name,
                                                       const Hash128& expectedHash,
                                                       std::string* error = nullptr);
    static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path,
                                                     const Hash128& expectedHash,
                                                     std::string* error = nullptr);
    ~AssetBundle() override;

    const Hash128& contentHash() const { return m_file.contentHash(); }
    uint32_t crc() const { return m_file.crc(); }
    const std::vector<BundleAssetInfo>& assets() const { return m_file.assets(); }
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view assetName) const;
    /// Names are matched without regard to ASCII letter case; a name without its last
    /// extension ("UILogin" for "UILogin.json") finds the first asset that has it. nullptr when
    /// there is none; the entry stays valid until Unload.
    const BundleAssetInfo* FindAsset(std::string_view assetName) const {
        return m_file.FindAsset(assetName);
    }
    const BundleAssetInfo* FindAsset(std::string_view assetName, AssetType type) const {
        return m_file.FindAsset(assetName, type);
    }

    /// Decompresses every asset and compares the content hash with the stored one.
    /// false, with the reason in *error, when any asset is damaged.
    bool VerifyContent(std::string* error = nullptr) const;
    /// The uncompressed bytes of one asset; std::nullopt (with the reason) when the name is
    /// unknown or its data is damaged.
    std::optional<std::vector<uint8_t>> ReadAssetBytes(std::string_view assetName,
                                                       std::string* error = nullptr) const;

    /// The object for an asset of that type (Text and Binary give TextAsset, Template and
    /// Scene give TemplateAsset, Manifest gives BundleManifest); the same object on every
    /// call until the bundle is unloaded. nullptr with a warning line when the name is
    /// unknown, the type differs, the type has no loader, or the data is damaged.
    std::shared_ptr<Asset> LoadAsset(std::string_view assetName, AssetType type);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName, AssetType type) {
        return std::dynamic_pointer_cast<T>(LoadAsset(assetName, type));
    }
    /// The asynchronous form of LoadAsset: done after the frame it was started in.
    /// nullptr (nothing can start) when the bundle has no asset of that name and type.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName, AssetType type);
    /// Text of a text or binary asset; std::nullopt when it is missing.
    std::optional<std::string> LoadText(std::string_view assetName);

    /// Releases the file's bytes. With unloadAllLoadedObjects the objects loaded from it are
    /// retired too; without, they stay alive for whoever holds them. Afterwards the bundle
    /// lists no assets and loads nothing. Calling it again does nothing.
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const { return m_unloaded; }

private:
    AssetBundle() = default;
    /// The uncompressed bytes of one table entry.
    std::optional<std::vector<uint8_t>> ReadEntry(const BundleAssetInfo& info,
                                                  std::string* error) const;
    std::shared_ptr<Asset> MakeAsset(const BundleAssetInfo& info, std::vector<uint8_t> bytes,
                                     std::string* error);
    Template::AssetSource AssetSource() const;

    BundleFile m_file;
    std::unordered_map<std::string, std::shared_ptr<Asset>> m_loaded;
    bool m_unloaded = false;
};

}  // namespace engine
