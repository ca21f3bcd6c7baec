#include "engine/web/AssetBundleCreateRequest.h"

#include "engine/web/LocalFiles.h"
#include "engine/web/WebRequestAccess.h"

namespace engine {

struct AssetBundleCreateRequest::State {
    std::string error;
    std::unique_ptr<AssetBundle> bundle;
    /// Last, so it goes first: once it is released no completion can reach the rest.
    std::shared_ptr<WebRequest> request;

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
    hooks.readFile = [name = path](const std::string& file) {
        FileBytes bytes;
        WebOutcome out = ReadLocalFile(file, bytes);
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
    return std::move(m_impl->bundle);
}

const std::string& AssetBundleCreateRequest::error() const {
    if (!m_impl->error.empty()) {
        return m_impl->error;
    }
    return m_impl->request->error();
}

}  // namespace engine
