/*
 * Loads asset bundles and files through WebRequest, from a URL, the bundle cache or disk. Hooks on
 * a worker thread read, check and store the bytes; the completion then calls State::OnFinished,
 * which turns the outcome into an error or an AssetBundle. The public getters combine that State
 * with the request's own error and progress. LoadFile differs in that its bytes are opened as a
 * bundle only when one is asked for.
 */
#include "engine/web/BundleRequests.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/Files.h"
#include "engine/log/Log.h"
#include "engine/web/BundleCachePrivate.h"
#include "engine/web/WebWorkerPrivate.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives bytes() something to refer to after Dispose has released the request; being static, it
// outlives every caller's reference.
const std::vector<uint8_t>& EmptyBytes() {
    static const std::vector<uint8_t> empty;
    return empty;
}

const char* StandardReason(long code) {
    switch (code) {
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        // An empty string, not null, because StatusError builds a std::string from the result.
        default:
            return "";
    }
}

// "404 Not Found": the server's own phrase when it sent one (HTTP/2 sends none).
std::string StatusError(long code, const std::string& reason) {
    if (code >= 200 && code < 300) {
        return {};
    }
    if (code == 0) {
        return "no answer";
    }
    const std::string phrase = reason.empty() ? StandardReason(code) : reason;
    // With no phrase from either source, 418 gives "418 HTTP error".
    return phrase.empty() ? fmt::format("{} HTTP error", code) : fmt::format("{} {}", code, phrase);
}

}  // namespace

// ---- WWW -------------------------------------------------------------------------------

struct WWW::State {
    /// The HTTP status or a refused bundle; the request's own error is read from it.
    std::string error;
    // Filled by OnFinished for cache downloads, by the first assetBundle() for LoadFile; empty
    // again after TakeAssetBundle or Dispose.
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
        error = StatusError(r.responseCode, r.reason);
        // LoadFile stops here with its bytes kept, since assetBundle() opens them later.
        if (!error.empty() || !cacheDownload) {
            return;
        }
        // The worker checked signature, size, CRC and version; opening checks the table.
        std::string why;
        bundle = AssetBundle::LoadFromMemory(r.bytes, r.url, &why);
        if (!bundle) {
            error = std::move(why);
            r.bytes.clear();
            // The copy on disk holds the same refused content, so it is removed; otherwise the
            // next load would find it again.
            if (!cachePath.empty()) {
                std::error_code ignored;
                fs::remove(cachePath, ignored);
            }
        }
    }
};

WWW::WWW() : m_impl(std::make_unique<State>()) {}

// Defined here because destroying m_impl needs the complete State.
WWW::~WWW() = default;

std::shared_ptr<WWW> WWW::LoadFile(std::string url, int timeoutSeconds) {
    std::shared_ptr<WWW> www(new WWW());
    www->m_url = url;
    WebRequestOptions options;
    options.timeoutSeconds = timeoutSeconds;
    State* state = www->m_impl.get();
    // The completion holds the raw State, not the shared_ptr, so a running request does not keep
    // its WWW alive. OnFinished reads through state->request, so it must not run before this
    // assignment.
    state->request = WebRequestAccess::Send(std::move(url), std::move(options), {},
                                            [state] { state->OnFinished(); });
    return www;
}

std::shared_ptr<WWW> WWW::LoadFromCacheOrDownload(std::string url, Hash128 version, uint32_t crc) {
    std::shared_ptr<WWW> www(new WWW());
    www->m_url = url;
    State* state = www->m_impl.get();
    state->cacheDownload = true;
    const std::string folder = BundleCache::folder();
    if (folder.empty()) {
        Log::Warning("LoadFromCacheOrDownload: no persistent data folder, {} is not cached", url);
    } else {
        // Left empty without a folder, which both hooks read as "do not touch the cache".
        state->cachePath = BundleCachePath(folder, url, version);
    }

    // Both hooks run on the worker and see only these copies.
    WebWorkerHooks hooks;
    const std::string path = state->cachePath;
    // Returns true when the cache settles the request, even with an error, and false when the
    // bytes must come from the URL.
    hooks.answer = [path, url, version, crc](WebOutcome& out) {
        if (path.empty()) {
            return false;
        }
        out = ReadLocalFile(path);
        // No copy yet: the outcome is cleared so that this 404 is not taken for the server's
        // answer.
        if (out.responseCode == 404) {
            out = {};
            return false;
        }
        if (!out.error.empty()) {
            out.error = fmt::format("the cached copy of {} cannot be read: {}", url, out.error);
            return true;
        }
        // A copy that fails the check ends this request with an error instead of starting a
        // download. Since the file is removed, a later request can find the cache empty and fetch
        // it anew.
        if (std::string why = CheckBundleBytes(out.body, version, crc); !why.empty()) {
            std::error_code ignored;
            fs::remove(path, ignored);
            out = {};
            out.error = fmt::format("the cached copy of {} is refused and removed: {}", url, why);
        }
        return true;
    };
    hooks.finish = [path, url, version, crc](WebOutcome& out) {
        if (!out.error.empty() || out.responseCode < 200 || out.responseCode >= 300) {
            return;
        }
        // Checked before the write below, so refused bytes never reach the cache from here.
        if (std::string why = CheckBundleBytes(out.body, version, crc); !why.empty()) {
            out.error = fmt::format("download of {} refused: {}", url, why);
            out.body.clear();
            return;
        }
        std::string writeError;
        // A failed write is only a warning: the downloaded bytes are good and the bundle can still
        // be opened from them.
        if (!path.empty() && !WriteFileAtomic(path, out.body, &writeError)) {
            out.warning = fmt::format("bundle cache: {} is not cached: {}", url, writeError);
        }
    };
    state->request = WebRequestAccess::Send(std::move(url), {}, std::move(hooks),
                                            [state] { state->OnFinished(); });
    return www;
}

bool WWW::isDone() const {
    // disposed is tested first here and in the other getters, because Dispose leaves request null.
    return m_impl->disposed || m_impl->request->isDone();
}

float WWW::progress() const {
    return m_impl->disposed ? 1.0f : m_impl->request->progress();
}

const std::string& WWW::error() const {
    // An HTTP status or a refused bundle comes before the request's own error, which is empty in
    // those cases. After Dispose only the saved text is left.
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
    // Copies byte for byte, with no change of encoding; embedded zero bytes stay in the string.
    return std::string(b.begin(), b.end());
}

AssetBundle* WWW::assetBundle() {
    State& s = *m_impl;
    if (s.disposed || !isDone() || !error().empty()) {
        return nullptr;
    }
    // opened is set before the attempt, so a failure is logged once and later calls return
    // nullptr. It also keeps a bundle that was taken from being opened a second time.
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
    // This call is also what opens a LoadFile bundle, so taking works without an earlier
    // assetBundle(). A second take returns nullptr.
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
    // Copied while the request still exists, and after Abort so that an error set by it is
    // included. An earlier HTTP or bundle error is kept.
    if (s.error.empty()) {
        s.error = s.request->error();
    }
    s.disposed = true;
    s.request.reset();
    // Pointers handed out by assetBundle() end here; a bundle taken earlier belongs to its taker
    // and lives on.
    s.bundle.reset();
}

// ---- AssetBundleCreateRequest ----------------------------------------------------------

struct AssetBundleCreateRequest::State {
    // Why the bytes were refused as a bundle; a failed read is reported by the request instead.
    std::string error;
    std::unique_ptr<AssetBundle> bundle;
    std::shared_ptr<WebRequest> request;  // last, as in WWW::State

    // The reader thread read the bytes as a bundle; only the engine object is made here.
    void OnFinished() {
        WebRequestState& r = WebRequestAccess::State(*request);
        if (!r.error.empty()) {
            return;
        }
        if (r.bundle) {
            bundle = AssetBundle::Open(std::move(*r.bundle), r.url);
            r.bundle.reset();
        } else {
            error = std::move(r.bundleError);
        }
        // Clears the request's byte buffer once the outcome is settled; the bundle no longer comes
        // from it.
        r.bytes.clear();
    }
};

AssetBundleCreateRequest::AssetBundleCreateRequest() : m_impl(std::make_unique<State>()) {}

AssetBundleCreateRequest::~AssetBundleCreateRequest() = default;

std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::LoadFromFileAsync(
    std::string path) {
    std::shared_ptr<AssetBundleCreateRequest> request(new AssetBundleCreateRequest());
    State* state = request->m_impl.get();
    // Read straight into the bundle's buffer and checked on the reading thread, so the CRC
    // over the file never costs a frame.
    WebWorkerHooks hooks;
    // name is a copy because path itself is moved into ReadFile below.
    hooks.readFile = [name = path](const std::string& file) {
        FileBytes bytes;
        WebOutcome out = ReadLocalFile(file, bytes);
        // Parsed only after a clean read, so bundleError is about the content and never about a
        // missing file.
        if (out.error.empty()) {
            out.bundle = BundleFile::Read(std::move(bytes), name, &out.bundleError);
        }
        return out;
    };
    state->request = WebRequestAccess::ReadFile(std::move(path), std::move(hooks),
                                                [state] { state->OnFinished(); });
    return request;
}

bool AssetBundleCreateRequest::isDone() const {
    return m_impl->request->isDone();
}

float AssetBundleCreateRequest::progress() const {
    return m_impl->request->progress();
}

AssetBundle* AssetBundleCreateRequest::assetBundle() {
    return m_impl->bundle.get();
}

std::unique_ptr<AssetBundle> AssetBundleCreateRequest::TakeAssetBundle() {
    // Leaves the stored pointer null, so assetBundle() returns nullptr from then on.
    return std::move(m_impl->bundle);
}

const std::string& AssetBundleCreateRequest::error() const {
    if (!m_impl->error.empty()) {
        return m_impl->error;
    }
    return m_impl->request->error();
}

}  // namespace engine
