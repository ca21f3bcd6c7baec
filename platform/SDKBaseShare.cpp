/*
 * Carries a share request from its JSON text to the share component and the result back to the
 * caller's callback. CallShare makes sure the component exists and starts ShareRoutine, which
 * waits for the end of the frame, reads the request and opens either one platform or the platform
 * menu. The request number that comes back is the key in shareCallbacks, and OnShareResult uses it
 * to find the callback. The component is created on first use and made again if it has gone.
 */
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

#include "platform/SDKBase.h"
#include "platform/ScreenCapture.h"
#include "platform/ShareSDK.h"
#include "util/DictionaryReader.h"

namespace {

// The share request's members, in the order they apply: the later image wins.
ShareContent ReadContent(const nlohmann::ordered_json& request) {
    const nlohmann::ordered_json* dict = &request;
    ShareContent content;
    content.title = DictionaryReader::GetString(dict, "title");
    content.text = DictionaryReader::GetString(dict, "text");
    if (DictionaryReader::HasKey(dict, "imagePath")) {
        content.imagePath = DictionaryReader::GetString(dict, "imagePath");
    }
    // Only the presence of the key is tested here, not its value. A failed capture also replaces
    // an imagePath given in the request, so the share then goes out without a picture.
    if (DictionaryReader::HasKey(dict, "screenshot")) {
        content.imagePath = ScreenCapture::CaptureScreenshot();
    }
    if (DictionaryReader::HasKey(dict, "screenshotWithQRCode")) {
        content.imagePath = ScreenCapture::CaptureScreenshotWithQRCode();
    }
    if (DictionaryReader::HasKey(dict, "screenshot") ||
        DictionaryReader::HasKey(dict, "screenshotWithQRCode")) {
        if (content.imagePath.empty()) {
            engine::Log::Warning("Share: the screen capture failed; sharing without a picture");
        }
    }
    content.url = DictionaryReader::GetString(dict, "url");
    content.imageUrl = DictionaryReader::GetString(dict, "imageUrl");
    content.musicUrl = DictionaryReader::GetString(dict, "musicUrl");
    content.contentType = static_cast<int32_t>(DictionaryReader::GetValue(dict, "shareType"));
    if (const nlohmann::ordered_json* extra = DictionaryReader::GetDict(dict, "extraData")) {
        for (const auto& [key, value] : extra->items()) {
            content.extraParams[key] = value;
        }
    }
    return content;
}

// The menu offers only the platforms named: every other known one is hidden, each once.
std::vector<int32_t> HiddenPlatforms(const nlohmann::ordered_json& names) {
    // Works as a difference of two sets: with A=1, B=2 and C=2 known and only "A" named, the
    // result is the single number 2. Entries that are not strings are skipped, and platforms
    // numbered 0 or below are never listed.
    std::vector<int32_t> shown;
    for (const nlohmann::ordered_json& name : names) {
        if (name.is_string()) {
            shown.push_back(ShareSDK::PlatformType(name.get<std::string>()));
        }
    }
    std::vector<int32_t> hidden;
    for (const auto& [platform, number] : ShareSDK::Platforms()) {
        if (number > 0 && std::find(shown.begin(), shown.end(), number) == shown.end() &&
            std::find(hidden.begin(), hidden.end(), number) == hidden.end()) {
            hidden.push_back(number);
        }
    }
    return hidden;
}

}  // namespace

// The handle yields null once the component has been destroyed, and the code below then builds a
// new one, from the settings template if there is one and otherwise on a bare object.
ShareSDK* SDKBase::ShareComponent() {
    if (ShareSDK* existing = shareComponent.Get()) {
        return existing;
    }
    engine::GameObject* object = nullptr;
    if (const auto settings = engine::Resources::LoadTemplate(ShareSDK::kSettingsTemplate)) {
        object = engine::Instantiate(*settings);
    }
    if (object == nullptr) {
        object = engine::GameObject::Create(ShareSDK::kObjectName);
    }
    // The native side's results are addressed to the object by this name.
    object->SetName(ShareSDK::kObjectName);
    // The template may already carry the component with its settings, so one is added only when it
    // is missing.
    ShareSDK* share = object->GetComponent<ShareSDK>();
    if (share == nullptr) {
        share = object->AddComponent<ShareSDK>();
    }
    // The share object survives scene loads and may outlive this one, so the handler holds a
    // handle rather than a bare pointer; a result that comes too late is ignored.
    engine::Handle<SDKBase> self(this);
    share->resultHandler = [self](int32_t reqID, int32_t state, int32_t platformType,
                                  const nlohmann::ordered_json& data) {
        if (SDKBase* sdk = self.Get()) {
            sdk->OnShareResult(reqID, state, platformType, data);
        }
    };
    // Callbacks still waiting on an earlier component are dropped without being called.
    shareCallbacks.clear();
    engine::DontDestroyOnLoad(object);
    shareComponent = share;
    return share;
}

void SDKBase::CallShare(const std::string& inputJson, SDKCallback callback) {
    // Called for its effect: the component is set up now, before the routine waits.
    ShareComponent();
    StartRoutine(ShareRoutine(inputJson, std::move(callback)));
}

// The parameters are taken by value because the routine goes on after CallShare has returned, when
// references to its arguments could dangle.
engine::Routine SDKBase::ShareRoutine(std::string inputJson, SDKCallback callback) {
    // A capture must show the finished frame.
    co_await engine::WaitForEndOfFrame{};
    // Fetched again because the component may have been destroyed during the wait.
    ShareSDK* share = ShareComponent();
    nlohmann::ordered_json request = nlohmann::ordered_json::parse(inputJson, nullptr, false);
    // Unreadable input counts as an empty request, which opens the platform menu with empty
    // content.
    if (!request.is_object()) {
        request = nlohmann::ordered_json::object();
    }
    ShareContent content = ReadContent(request);
    int32_t reqID = 0;
    // A single platform takes precedence; showPlatforms is then not read.
    if (DictionaryReader::HasKey(&request, "singlePlatform")) {
        reqID = share->ShareTo(
            ShareSDK::PlatformType(DictionaryReader::GetString(&request, "singlePlatform")),
            content);
    } else {
        // The choice of platforms applies on Android only. A missing or empty list hides nothing.
        const nlohmann::ordered_json* shown = DictionaryReader::GetList(&request, "showPlatforms");
        if (engine::Application::platform() == engine::RuntimePlatform::Android &&
            shown != nullptr && !shown->empty()) {
            content.hiddenPlatforms = HiddenPlatforms(*shown);
        }
        reqID = share->ShowPlatformList(content, 0.0f, 0.0f);
    }
    if (!callback) {
        co_return;
    }
    // The number is known only once the share call has returned. If it is already taken, emplace
    // keeps the earlier callback and the new one is never called.
    if (!shareCallbacks.emplace(reqID, std::move(callback)).second) {
        engine::Log::Error("Share: request {} already has a callback waiting; this one is dropped",
                           reqID);
    }
}

void SDKBase::OnShareResult(int32_t reqID, int32_t state, int32_t platformType,
                            const nlohmann::ordered_json& data) {
    auto it = shareCallbacks.find(reqID);
    if (it == shareCallbacks.end()) {
        return;
    }
    // The callback is moved out and its entry erased before the call, so it runs at most once and
    // may itself start another share without disturbing the iterator.
    SDKCallback callback = std::move(it->second);
    shareCallbacks.erase(it);
    // Request 7 with state 1 on platform 2 gives {"reqID":7,"state":1,"platformType":2}; "data" is
    // added only when there is some.
    nlohmann::ordered_json result = {
        {"reqID", reqID}, {"state", state}, {"platformType", platformType}};
    if (!data.is_null()) {
        result["data"] = data;
    }
    callback(result.dump());
}
