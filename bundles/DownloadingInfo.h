#pragma once

#include <memory>
#include <string>

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
class WWW;
}  // namespace engine

/// One bundle fetch in progress: a file request (plain or cached download) or an open of a
/// file from disk, with the references taken while it runs.
class DownloadingInfo {
public:
    std::shared_ptr<engine::WWW> www;
    std::shared_ptr<engine::AssetBundleCreateRequest> abReq;
    int referencedCount = 1;
    bool unloadAllLoadedObjects = true;
    std::string path;
    bool isEncrypt = false;  ///< protected built-in bytes, unscrambled before opening

    DownloadingInfo() = default;
    ~DownloadingInfo() { Dispose(); }
    DownloadingInfo(const DownloadingInfo&) = delete;
    DownloadingInfo& operator=(const DownloadingInfo&) = delete;

    bool isDone() const;
    /// Empty when there is none; for an open from disk that ended without a bundle, the
    /// path (ToString); "unknow" without any request. Asked before TakeAssetBundle.
    std::string error() const;
    float progress() const;
    /// The opened bundle, handed over to the caller; nullptr when the bytes are not one.
    std::unique_ptr<engine::AssetBundle> TakeAssetBundle();
    bool isLocal() const;
    std::string ToString() const { return path.empty() ? "unknown path" : path; }
    /// Releases the file request.
    void Dispose();
};
