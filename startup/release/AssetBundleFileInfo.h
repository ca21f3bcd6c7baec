#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Hash128.h"

#include "startup/release/ReleaseFiles.h"

namespace engine {
class AssetBundle;
class BundleManifest;
}  // namespace engine

/// Where the current copy of each bundle lives, and the files that say so: the built-in and
/// persistent hash files ("name,<32 hex digits>" lines) and the size file ("name,bytes").
/// One record per bundle name, created on first mention; the records and the last error
/// belong to the current client (its state store) and go with it.
///
/// Every failure sets the last error (the first one is kept for the client's life) and
/// writes the error log; every parser does nothing once it is set.
class AssetBundleFileInfo {
public:
    using Hash128 = engine::Hash128;
    /// Name → record in a caller-visible order (manifest order for the checkouts).
    using FileInfoList = std::vector<std::pair<std::string, AssetBundleFileInfo*>>;

    Hash128 local;       ///< built-in copy; all zero when there is none
    Hash128 persistent;  ///< copy in the persistent data folder; all zero when none
    Hash128 remote;      ///< current version, from the bundle manifest at checkout
    int64_t size = 0;    ///< bytes of the current version, from the size file; 0 unknown

    static constexpr std::string_view kSizeFileAsset = ReleaseFiles::RemoteSizeConfigFile;

    static const std::optional<std::string>& GetLastError();
    /// The record, or nullptr with the error log "Invalid asset bundle name: " + name.
    static AssetBundleFileInfo* GetFileInfo(std::string_view assetBundleName);
    /// Neither stored copy is the current version, so the bundle must come from the server.
    static bool IsNeedDownload(std::string_view assetBundleName);
    /// Every record's name in order of first mention; valid while the records live.
    static std::vector<std::string_view> names();

    static void ParseLocalHashFile(std::string_view text);
    static void ParsePersistentHashFile(std::string_view text);
    /// Reads the text asset "res_sizecfg" of the size-file bundle, then unloads the bundle
    /// with everything loaded from it. A size must be a decimal from 0 to 2^63 - 1.
    static void ParseSizeFile(engine::AssetBundle* bundle);
    /// The sum of the sizes, held at the largest 64-bit value rather than wrapping.
    static int64_t TotalSize(const FileInfoList& files);

    /// Sets the error and answers false when the manifest names a bundle that no release
    /// may hold (ReleaseFiles::CheckBundleName): every name, whatever the download mode.
    static bool CheckBundleNames(const engine::BundleManifest* manifest);
    /// Sets every listed bundle's remote hash from the manifest and returns, in manifest
    /// order, the bundles with neither stored copy current. Empty, with the error set, when
    /// the size file did not mention one of the manifest's bundles.
    ///
    /// A persistent copy counts as current only when its file's header says so: its
    /// signature, its file size and its content hash (64 bytes read, nothing decompressed).
    /// One that does not is logged and counts as not downloaded.
    static FileInfoList CheckoutUndownloadFiles(const engine::BundleManifest* manifest);
    /// Bundles whose built-in copy is current while the persistent one is not.
    static FileInfoList CheckoutUnzipFiles();

    /// Writes persistent data folder + "/" + relativePath through a temporary file renamed
    /// into place. A path that could leave the persistent folder, or does not begin with
    /// "assets/", is refused: false, the error set, nothing written.
    static bool WriteBytesToPersistent(std::string_view relativePath,
                                       std::span<const uint8_t> bytes);
    /// One "name,hash" line per record with a valid persistent hash, in registry order,
    /// written through a temporary file renamed into place. Once a checkout has run, only
    /// the bundles its manifest named are written, so records of bundles a release dropped
    /// (or lines no manifest names) leave the file.
    static void WritePersistentHashFile(std::string_view relativePath);
    /// The whole file, or std::nullopt when it is missing or unreadable (logged; the last
    /// error is not set).
    static std::optional<std::string> ReadPersistentHashFile(std::string_view relativePath);
    /// Deletes the file, or a folder standing in its place: true when something was there
    /// and is gone.
    static bool DeletePersistentFile(std::string_view relativePath);
    static bool CheckAssetBundleHeader(std::span<const uint8_t> bytes);

    /// The last error came from a folder standing where a file of the cache belongs (a
    /// bundle or the hash file): the repair clears it (RemoveFoldersInTheWay).
    static bool IsLastErrorRepairable();
    /// Deletes the folders that writes found in place of their files; the repair does.
    static void RemoveFoldersInTheWay();

private:
    static AssetBundleFileInfo& GetOrCreate(std::string_view name);
    static void ParseHashFile(std::string_view text, bool persistentFile);
    static void SetError(std::string error);
    /// A folder stands at the path: the error names it and the path is kept for the repair.
    static bool RefuseFolderInTheWay(std::string_view relativePath, const std::string& path);
};
