/*
 * Sends web requests and hands each result to a callback or a signal from a later Update. The
 * start calls pack their receiver into a RequestInfo and pass through Start, which appends it to
 * m_requests; Update takes finished entries out of that list and gives them to Report. The signal
 * forms start with empty callbacks and then attach a signal to the newest entry, so nothing may be
 * appended between those two steps. The component holding the list is found through the current
 * StateStore.
 */
#include "net/Http.h"

#include <climits>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/web/RequestErrors.h"
#include "engine/web/WWW.h"
#include "engine/web/WebRequest.h"

#include "net/HttpSettings.h"

namespace GameNet {
namespace {

/// The answer's image as a texture, or null with the error set.
std::shared_ptr<engine::Texture2D> DecodeTexture(const engine::WebRequest& request,
                                                 bool nonReadable,
                                                 std::optional<std::string>& error) {
    std::string why;
    auto texture = engine::Texture2D::Decode(request.bytes(), "", &why);
    if (!texture) {
        error =
            fmt::format("Url({}) request failed, response code: {}, cannot decode the image: {}",
                        request.url(), request.responseCode(), why);
        return nullptr;
    }
    // Apply takes the opposite sense of the flag, so nonReadable = true passes false.
    texture->Apply(!nonReadable);
    return texture;
}

HttpRequestParts GetParts() {
    return HttpRequestParts{};
}

// Each client has its own helper object, made on first use.
engine::Handle<Http>& s_instance() {
    // The store finds entries by type, so a type local to this function keeps this handle apart
    // from any other Handle<Http> kept there.
    struct Instance {
        engine::Handle<Http> handle;
    };
    return engine::StateStore::Current().Get<Instance>().handle;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Http, engine::Behaviour)

Http* Http::instance() {
    // A component already being destroyed counts as missing. Its list is cleared in OnDestroy, and
    // a request added to it now would be lost with the rest.
    if (Http* current = s_instance().Get(); current != nullptr && !current->isDestroying()) {
        return current;
    }
    ENGINE_FAIL_IF(engine::Runtime::Current() == nullptr, nullptr, "Http: no runtime");
    engine::GameObject* object = engine::GameObject::Create("Http");
    Http* created = object->AddComponent<Http>();
    s_instance() = created;
    engine::DontDestroyOnLoad(object);
    return created;
}

bool Http::Start(std::string url, RequestInfo info, HttpRequestParts&& parts, int timeout) {
    Http* http = instance();
    if (http == nullptr) {
        return false;
    }
    // Copied, because url is moved into the request below while the log messages in Update and
    // Report still need it.
    info.url = url;
    if (parts.error) {
        // Reported like a failed request, so every caller hears of it the same way.
        engine::Log::Error("{}", *parts.error);
        info.settingsError = std::move(parts.error);
        // This entry has no req, which Update treats as finished, so the error is reported in the
        // next pass without any transfer.
        http->m_requests.push_back(std::move(info));
        return false;
    }
    engine::WebRequestOptions options;
    options.method = std::move(parts.method);
    options.headers = std::move(parts.headers);
    options.body = std::move(parts.body);
    // A negative timeout is folded into 0: -5 and 0 both send 0, while 30 stays 30.
    options.limits.timeoutSeconds = timeout > 0 ? timeout : 0;
    info.req = engine::WebRequest::Send(std::move(url), std::move(options));
    http->m_requests.push_back(std::move(info));
    return true;
}

bool Http::Get(std::string url, CallbackHttp callback, int timeout) {
    RequestInfo info;
    info.callback = std::move(callback);
    return Start(std::move(url), std::move(info), GetParts(), timeout);
}

bool Http::Post(std::string url, std::string_view jsonData, CallbackHttp callback, int timeout) {
    RequestInfo info;
    info.callback = std::move(callback);
    // Settings that cannot be used travel as an error inside the parts, so the check stays in
    // Start for all the posting calls.
    return Start(std::move(url), std::move(info), HttpSettings::Form(jsonData), timeout);
}

bool Http::PostMultipartFormData(std::string url, std::string_view jsonData,
                                 std::vector<uint8_t> bodyData, CallbackHttp callback,
                                 int timeout) {
    RequestInfo info;
    info.callback = std::move(callback);
    return Start(std::move(url), std::move(info),
                 HttpSettings::Multipart(jsonData, std::move(bodyData)), timeout);
}

bool Http::PostRawData(std::string url, std::string_view jsonData, std::vector<uint8_t> bodyData,
                       CallbackHttp callback, int timeout) {
    RequestInfo info;
    info.callback = std::move(callback);
    return Start(std::move(url), std::move(info), HttpSettings::Raw(jsonData, std::move(bodyData)),
                 timeout);
}

bool Http::DownloadTexture(std::string url, bool nonReadable, CallbackTextureHttp callbackTexture,
                           int timeout) {
    RequestInfo info;
    info.callbackTexture = std::move(callbackTexture);
    // Report decides by this flag whether to decode an image. It cannot go by callbackTexture,
    // which is empty in the signal form.
    info.texture = true;
    info.nonReadable = nonReadable;
    return Start(std::move(url), std::move(info), GetParts(), timeout);
}

std::shared_ptr<WaitForSignal> Http::AttachSignal() {
    auto signal = std::make_shared<WaitForSignal>();
    // Reads the handle directly instead of calling instance(), so looking for the entry never
    // creates a component. With no component or an empty list there is nothing to wait for, and
    // the signal is completed at once so that its waiter does not hang.
    Http* http = s_instance().Get();
    if (http == nullptr || http->m_requests.empty()) {
        signal->SetError("Http: no runtime, nothing was sent");
        signal->SetIsDone(true);
        return signal;
    }
    // Start has just appended its entry, also when the settings failed, so the last one belongs to
    // this call.
    http->m_requests.back().signal = signal;
    return signal;
}

std::shared_ptr<WaitForSignal> Http::GetWaitForSignal(std::string url, int timeout) {
    // The callback stays empty because Report tries callbacks before the signal. The false result
    // can be ignored: a settings error has its own entry and reaches the signal through it.
    Get(std::move(url), {}, timeout);
    return AttachSignal();
}

std::shared_ptr<WaitForSignal> Http::PostWaitForSignal(std::string url, std::string_view jsonData,
                                                       int timeout) {
    Post(std::move(url), jsonData, {}, timeout);
    return AttachSignal();
}

std::shared_ptr<WaitForSignal> Http::PostMultipartFormDataWaitForSignal(
    std::string url, std::string_view jsonData, std::vector<uint8_t> bodyData, int timeout) {
    PostMultipartFormData(std::move(url), jsonData, std::move(bodyData), {}, timeout);
    return AttachSignal();
}

std::shared_ptr<WaitForSignal> Http::PostRawDataWaitForSignal(std::string url,
                                                              std::string_view jsonData,
                                                              std::vector<uint8_t> bodyData,
                                                              int timeout) {
    PostRawData(std::move(url), jsonData, std::move(bodyData), {}, timeout);
    return AttachSignal();
}

std::shared_ptr<WaitForSignal> Http::DownloadTextureWaitForSignal(std::string url, bool nonReadable,
                                                                  int timeout) {
    DownloadTexture(std::move(url), nonReadable, {}, timeout);
    return AttachSignal();
}

std::optional<std::string> Http::GetWebRequestError(const engine::WebRequest& request) {
    return engine::RequestErrors::GetWebRequestError(request);
}

std::optional<std::string> Http::GetLegacyRequestError(const engine::WWW& www) {
    return engine::RequestErrors::GetLegacyRequestError(www);
}

// Newest first, as the list is walked from its end. A callback may start requests (they
// are appended and wait for the next frame); one that throws ends this frame's walk, and
// the entries not reached yet are reported in the next frame.
void Http::Update() {
    // Walking down keeps the index valid across the erase. With three entries and the middle one
    // finished, erasing index 1 moves the last entry from 2 to 1, already visited, and the walk
    // goes on at 0. A request appended by the callback lands behind the walk.
    for (size_t i = m_requests.size(); i-- > 0;) {
        if (m_requests[i].req && !m_requests[i].req->isDone()) {
            continue;
        }
        // Taken out of the list before the callback runs: a callback that starts a request may
        // reallocate the vector, which would leave a reference into it dangling. It also means
        // that an entry whose callback throws is not reported again.
        RequestInfo info = std::move(m_requests[i]);
        m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
        try {
            Report(info);
        } catch (const std::exception& e) {
            engine::Log::Write(engine::LogType::Exception,
                               fmt::format("Http callback of {} failed: {}", info.url, e.what()));
            return;
        } catch (...) {
            engine::Log::Write(engine::LogType::Exception,
                               fmt::format("Http callback of {} failed", info.url));
            return;
        }
    }
}

void Http::Report(RequestInfo& info) {
    std::optional<std::string> error =
        info.settingsError ? info.settingsError : GetWebRequestError(*info.req);
    std::optional<std::string> text;
    std::shared_ptr<engine::Texture2D> texture;
    if (!error || error->empty()) {
        if (info.texture) {
            // Decoding can still set error, so a transfer that succeeded is reported as failed,
            // with a null texture, when its body is not a readable image.
            texture = DecodeTexture(*info.req, info.nonReadable, error);
        } else {
            text = info.req->text();
        }
    }
    if (info.callback) {
        info.callback(error, text);
    } else if (info.callbackTexture) {
        info.callbackTexture(error, texture);
    } else if (info.signal) {
        // Error and content are stored before SetIsDone, since a waiter may read them as soon as
        // the signal is done.
        info.signal->SetError(error);
        if (texture) {
            info.signal->SetCurrent(texture);
        } else if (text) {
            info.signal->SetCurrent(std::move(*text));
        }
        info.signal->SetIsDone(true);
    } else if (error && !error->empty()) {
        // With no receiver, the log is where a failure shows; a success passes silently.
        engine::Log::Warning("request {} error: {}", info.url, *error);
    }
}

void Http::OnDestroy() {
    m_requests.clear();
}

}  // namespace GameNet
