#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/AssetBundle.h"
#include "engine/core/Hash128.h"
#include "engine/web/WebLimits.h"

namespace engine {

/// The file request that bundle loading uses: a plain fetch of a URL, or the cached bundle
/// download. Main thread only.
class WWW {
public:
    /// A plain fetch; assetBundle() opens the bytes on first ask.
    static std::shared_ptr<WWW> LoadFile(std::string url, WebLimits limits = {});
    /// Answered from the bundle cache when a good copy of this URL (without its query) and
    /// version is there, else downloaded and written into the cache. A cached copy that
    /// cannot be used (not a readable file, larger than the limit, damaged, another
    /// version) is removed, with a warning, and downloaded again at once. A download is
    /// refused with an error, and never opened or cached, when it is not a bundle, when crc
    /// is not 0 and differs from the bundle's CRC, or when crc is 0 and its content hash is
    /// not version.
    static std::shared_ptr<WWW> LoadFromCacheOrDownload(std::string url, Hash128 version,
                                                        uint32_t crc, WebLimits limits = {});
    ~WWW();

    const std::string& url() const { return m_url; }
    bool isDone() const;
    float progress() const;
    /// Empty when there is none. The transport's error, or for a status outside 2xx its code
    /// and phrase ("404 Not Found"), or why a bundle was refused (docs/web.md lists them).
    const std::string& error() const;
    const std::vector<uint8_t>& bytes() const;
    std::string text() const;
    /// The bundle (nullptr when the bytes are not one, with error() unchanged). LoadFile
    /// opens it on the first ask; a cache download has opened it in WebWorker::Poll.
    AssetBundle* assetBundle();
    /// Hands the bundle over to the caller, who then owns and unloads it.
    std::unique_ptr<AssetBundle> TakeAssetBundle();
    /// Aborts a running transfer and frees everything; then reads as done, with the error
    /// "aborted" when it had not finished.
    void Dispose();

private:
    struct State;
    std::unique_ptr<State> m_impl;
    std::string m_url;
    WWW();
};

}  // namespace engine
