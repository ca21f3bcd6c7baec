#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"

#include "util/WaitForSignal.h"

namespace engine {
class Texture2D;
class WebRequest;
class WWW;
}  // namespace engine

namespace GameNet {

struct HttpRequestParts;

/// HTTP requests that never block: each call starts its request at once, and once a frame
/// (in Update, on the main thread) the finished ones are reported to their callback or
/// signal, newest first. A component on its own scene object "Http", made on first use by
/// each client, kept across scene loads and made again when destroyed. Main thread only.
///
/// timeout is in whole seconds for the whole transfer; 0 (or less) means none.
/// jsonData is a JSON object with the optional members "fields" (Post only), "contentType"
/// and "headers". Settings that cannot be used start nothing: the call answers false (or
/// a signal that completes with the error), logs the error, and the callback receives the
/// error text with null content in the next completion pass. docs/http.md has the texts.
class Http : public engine::Behaviour {
    ENGINE_COMPONENT(Http)

public:
    /// (error or none, the body as text or none). Main thread.
    using CallbackHttp = engine::Delegate<void(const std::optional<std::string>& error,
                                               const std::optional<std::string>& content)>;
    /// (error or none, the decoded image or null). Main thread.
    using CallbackTextureHttp =
        engine::Delegate<void(const std::optional<std::string>& error,
                              const std::shared_ptr<engine::Texture2D>& texture)>;

    /// One started request and who hears of it; at most one of callback, callbackTexture
    /// and signal is set.
    struct RequestInfo {
        std::string url;
        std::shared_ptr<engine::WebRequest> req;  ///< null when the settings failed
        CallbackHttp callback;
        CallbackTextureHttp callbackTexture;
        std::shared_ptr<WaitForSignal> signal;
        bool texture = false;                      ///< the answer is decoded as an image
        bool nonReadable = false;                  ///< the image keeps no pixels for the host
        std::optional<std::string> settingsError;  ///< reported instead of a request
    };

    /// The instance, created (or created again) when missing. nullptr without a runtime.
    static Http* instance();

    /// The start functions answer whether a request was started.
    static bool Get(std::string url, CallbackHttp callback, int timeout);
    /// A form body (application/x-www-form-urlencoded) of "fields", in their order.
    static bool Post(std::string url, std::string_view jsonData, CallbackHttp callback,
                     int timeout);
    /// multipart/form-data with one unnamed section holding bodyData.
    static bool PostMultipartFormData(std::string url, std::string_view jsonData,
                                      std::vector<uint8_t> bodyData, CallbackHttp callback,
                                      int timeout);
    /// bodyData as the body (application/octet-stream unless "contentType" says otherwise).
    static bool PostRawData(std::string url, std::string_view jsonData,
                            std::vector<uint8_t> bodyData, CallbackHttp callback, int timeout);
    /// A GET whose body is decoded as an image (PNG, JPEG, BMP, TGA, GIF: what stb reads).
    /// nonReadable: the texture keeps its size but not its pixels.
    static bool DownloadTexture(std::string url, bool nonReadable,
                                CallbackTextureHttp callbackTexture, int timeout);

    /// As above; the signal completes with the error as error() and the content as
    /// Current(): a std::string, or a std::shared_ptr<engine::Texture2D> for the texture
    /// form; empty on failure.
    static std::shared_ptr<WaitForSignal> GetWaitForSignal(std::string url, int timeout);
    static std::shared_ptr<WaitForSignal> PostWaitForSignal(std::string url,
                                                            std::string_view jsonData, int timeout);
    static std::shared_ptr<WaitForSignal> PostMultipartFormDataWaitForSignal(
        std::string url, std::string_view jsonData, std::vector<uint8_t> bodyData, int timeout);
    static std::shared_ptr<WaitForSignal> PostRawDataWaitForSignal(std::string url,
                                                                   std::string_view jsonData,
                                                                   std::vector<uint8_t> bodyData,
                                                                   int timeout);
    static std::shared_ptr<WaitForSignal> DownloadTextureWaitForSignal(std::string url,
                                                                       bool nonReadable,
                                                                       int timeout);

    /// None for a clean 200 answer; otherwise "Url({0}) request failed, response code: {1}"
    /// and, with a transport error, ", {2}". For a finished request.
    static std::optional<std::string> GetWebRequestError(const engine::WebRequest& request);
    /// None without an error, otherwise "Url({0}) request(www) failed: {1}".
    static std::optional<std::string> GetLegacyRequestError(const engine::WWW& www);

    /// Requests not yet reported, oldest first.
    const std::vector<RequestInfo>& requests() const { return m_requests; }

protected:
    /// Reports the finished requests.
    void Update() override;
    /// Requests still running are aborted; their callbacks never run.
    void OnDestroy() override;

private:
    /// The shared step: records the entry and sends the request (or records the settings
    /// error instead).
    static bool Start(std::string url, RequestInfo info, HttpRequestParts&& parts, int timeout);
    /// A new signal on the entry just recorded.
    static std::shared_ptr<WaitForSignal> AttachSignal();
    void Report(RequestInfo& info);

    std::vector<RequestInfo> m_requests;
};

}  // namespace GameNet
