#include "engine/web/WWW.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/Files.h"
#include "engine/log/Log.h"
#include "engine/web/BundleBytesCheck.h"
#include "engine/web/BundleCache.h"
#include "engine/web/BundleCachePath.h"
#include "engine/web/HttpStatusText.h"
#include "engine/web/LocalFiles.h"
#include "engine/web/WebRequestAccess.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoCopy = "no copy";

// Why the cached copy at path cannot be used as it is ("" when it can be read): checked
// before a byte is read, so a folder or an oversized file costs nothing.
std::string UnusableCopy(const std::string& path, uint64_t maxBytes) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        return status.type() == fs::file_type::not_found ? kNoCopy : ec.message();
    }
    if (status.type() != fs::file_type::regular) {
        return status.type() == fs::file_type::directory ? "it is a folder" : "not a regular file";
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec && maxBytes > 0 && size > maxBytes) {
        return fmt::format("{} bytes, larger than {} bytes", size, maxBytes);
    }
    return {};
}

const std::vector<uint8_t>& EmptyBytes() {
    static const std::vector<uint8_t> empty;
    return empty;
}

}  // namespace

struct WWW::State {
    /// The HTTP status or a refused bundle; the request's own error is read from it.
    std::string error;
    std::unique_ptr<AssetBundle> bundle;
    /// Cache downloads: where their copy lives ("" when nothing is cached).
    std::string cachePath;
    bool cacheDownload = false;
    /// LoadFile: the bytes were opened as a bundle once, whatever came of it.
    bool opened = false;
    bool disposed = false;
    /// Last, so it goes first: once it is released no completion can reach the rest.
    std::shared_ptr<WebRequest> request;

    // In Poll, when the request is done.
    void OnFinished() {
        WebRequestState& r = WebRequestAccess::State(*request);
        if (!r.error.empty()) {
            return;
        }
        error = HttpStatusError(r.responseCode, r.reason);
        if (!error.empty() || !cacheDownload) {
            return;
        }
        // The worker checked signature, size, CRC and version; opening checks the table.
        std::string why;
        bundle = AssetBundle::LoadFromMemory(r.bytes, r.url, &why);
        if (!bundle) {
            error = std::move(why);
            r.bytes.clear();
            if (!cachePath.empty()) {
                std::error_code ignored;
                fs::remove(cachePath, ignored);
            }
        }
    }
};

WWW::WWW() : m_impl(std::make_unique<State>()) {}

WWW::~WWW() = default;

std::shared_ptr<WWW> WWW::LoadFile(std::string url, WebLimits limits) {
    std::shared_ptr<WWW> www(new WWW());
    www->m_url = url;
    WebRequestOptions options;
    options.limits = limits;
    State* state = www->m_impl.get();
    state->request = WebRequestAccess::Send(std::move(url), std::move(options), {},
                                            [state] { state->OnFinished(); });
    return www;
}

std::shared_ptr<WWW> WWW::LoadFromCacheOrDownload(std::string url, Hash128 version, uint32_t crc,
                                                  WebLimits limits) {
    std::shared_ptr<WWW> www(new WWW());
    www->m_url = url;
    State* state = www->m_impl.get();
    state->cacheDownload = true;
    const std::string folder = BundleCache::folder();
    if (folder.empty()) {
        Log::Warning("LoadFromCacheOrDownload: no persistent data folder, {} is not cached", url);
    } else {
        state->cachePath = BundleCachePath(folder, url, version);
    }

    // Both hooks run on the worker, one after the other, and see only these copies; a bad
    // copy's warning waits in note for the download's outcome.
    WebWorkerHooks hooks;
    const std::string path = state->cachePath;
    auto note = std::make_shared<std::string>();
    hooks.answer = [path, url, version, crc, limits, note](WebOutcome& out) {
        if (path.empty()) {
            return false;
        }
        std::string why = UnusableCopy(path, limits.maxBytes);
        if (why.empty()) {
            out = ReadLocalFile(path);
            if (out.responseCode == 404) {
                out = {};
                return false;
            }
            why = out.error.empty() ? CheckBundleBytes(out.body, version, crc) : out.error;
            if (why.empty()) {
                return true;
            }
        } else if (why == kNoCopy) {
            return false;
        }
        // Dropped and fetched again in the same run, so one bad copy costs one download.
        std::error_code ignored;
        fs::remove_all(path, ignored);
        out = {};
        *note = fmt::format("the cached copy of {} is refused and removed: {}", url, why);
        return false;
    };
    hooks.finish = [path, url, version, crc, note](WebOutcome& out) {
        out.warning = std::move(*note);
        if (!out.error.empty() || out.responseCode < 200 || out.responseCode >= 300) {
            return;
        }
        if (std::string why = CheckBundleBytes(out.body, version, crc); !why.empty()) {
            out.error = fmt::format("download of {} refused: {}", url, why);
            out.body.clear();
            return;
        }
        std::string writeError;
        if (!path.empty() && !WriteFileAtomic(path, out.body, &writeError)) {
            out.warning += out.warning.empty() ? "" : "; ";
            out.warning += fmt::format("bundle cache: {} is not cached: {}", url, writeError);
        }
    };
    WebRequestOptions options;
    options.limits = limits;
    state->request = WebRequestAccess::Send(std::move(url), std::move(options), std::move(hooks),
                                            [state] { state->OnFinished(); });
    return www;
}

bool WWW::isDone() const {
    return m_impl->disposed || m_impl->request->isDone();
}

float WWW::progress() const {
    return m_impl->disposed ? 1.0f : m_impl->request->progress();
}

const std::string& WWW::error() const {
    if (!m_impl->error.empty() || m_impl->disposed) {
        return m_impl->error;
    }
    return m_impl->request->error();
}

const std::vector<uint8_t>& WWW::bytes() const {
    return m_impl->disposed ? EmptyBytes() : m_impl->request->bytes();
}

std::string WWW::text() const {
    const std::vector<uint8_t>& b = bytes();
    return std::string(b.begin(), b.end());
}

AssetBundle* WWW::assetBundle() {
    State& s = *m_impl;
    if (s.disposed || !isDone() || !error().empty()) {
        return nullptr;
    }
    if (!s.cacheDownload && !s.opened) {
        s.opened = true;
        std::string why;
        s.bundle = AssetBundle::LoadFromMemory(s.request->bytes(), m_url, &why);
        if (!s.bundle) {
            Log::Warning("WWW {}: {}", m_url, why);
        }
    }
    return s.bundle.get();
}

std::unique_ptr<AssetBundle> WWW::TakeAssetBundle() {
    if (assetBundle() == nullptr) {
        return nullptr;
    }
    return std::move(m_impl->bundle);
}

void WWW::Dispose() {
    State& s = *m_impl;
    if (s.disposed) {
        return;
    }
    s.request->Abort();
    if (s.error.empty()) {
        s.error = s.request->error();
    }
    s.disposed = true;
    s.request.reset();
    s.bundle.reset();
}

}  // namespace engine
