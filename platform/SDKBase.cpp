/*
 * Provides the platform-neutral behaviour of the native SDK: calls answer with fixed defaults or
 * do nothing, and a derived class overrides those it can serve. Answers travel the other way:
 * Update polls the Java bridge each frame, and ReceiveMessage turns a named message into OnSDK or
 * one of the image handlers. The image limits are not members but live in the current StateStore,
 * so the static accessors and StoreImageLimits work on the same values.
 */
#include "platform/SDKBase.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"

#include "platform/JavaBridge.h"
#include "platform/SecretMask.h"

namespace {

// The package the Java class lives in.
constexpr const char* kApplicationIdentifier = "com.ruzezodar.qelm.sdk";

struct ImageLimits {
    int32_t widthMax = 512;
    int32_t heightMax = 512;
    int32_t quality = 75;
};

// The accessors hand out references into this stored object, so writing through one of them
// changes the limits for later readers.
ImageLimits& Limits() {
    return engine::StateStore::Current().Get<ImageLimits>();
}

}  // namespace

ENGINE_DEFINE_COMPONENT(SDKBase, engine::Behaviour)

int32_t& SDKBase::s_WidthMax() {
    return Limits().widthMax;
}
int32_t& SDKBase::s_HeightMax() {
    return Limits().heightMax;
}
int32_t& SDKBase::s_Quality() {
    return Limits().quality;
}

void SDKBase::StoreImageLimits(int32_t widthMax, int32_t heightMax, int32_t imageQuality) {
    ImageLimits& limits = Limits();
    limits.widthMax = widthMax;
    limits.heightMax = heightMax;
    limits.quality = imageQuality;
}

void SDKBase::OnSDK(const std::string& resultJson) {
    // A set callback takes the answer whole and unmasked; the log is used only when nobody
    // listens.
    if (sdkCallback) {
        sdkCallback(resultJson);
        return;
    }
    // Answers carry account tokens: never in the log as they came.
    engine::Log::Info("{}", MaskSecrets(resultJson));
}

float SDKBase::GetBattery() {
    return 0.0f;
}
float SDKBase::GetBrightness() {
    return 0.0f;
}
void SDKBase::SetBrightness(float /*val*/) {}
// Only reachability is known here, so there are no values between 0 and 1.
float SDKBase::GetWifiStrength() {
    return engine::Application::internetReachability() == engine::NetworkReachability::NotReachable
               ? 0.0f
               : 1.0f;
}
std::string SDKBase::GetPlatformName() {
    return "EditorTest";
}
std::string SDKBase::GetChannelID() {
    return {};
}
std::string SDKBase::GetDeviceId() {
    return {};
}
std::string SDKBase::GetDeviceModel() {
    return {};
}
std::string SDKBase::GetAndroidId() {
    return {};
}
std::string SDKBase::GetSystemVersion() {
    return {};
}
// The empty calls below do not report back through OnSDK either, so a script gets no answer from
// them.
void SDKBase::Initialize(const std::string& /*initJson*/) {}
void SDKBase::Login(const std::string& /*loginJson*/) {}
void SDKBase::LoginOut(const std::string& /*outJson*/) {}
void SDKBase::Pay(const std::string& /*payJson*/) {}
void SDKBase::Quit(const std::string& /*quitJson*/) {}
void SDKBase::UploadRoleInfo(const std::string& /*roleJson*/) {}
void SDKBase::Query(const std::string& /*queryJson*/) {}
std::string SDKBase::GetQuery(const std::string& /*queryJson*/) {
    return {};
}
void SDKBase::OpenModule(const std::string& /*paramJson*/) {}
std::string SDKBase::GetXGPushToken() {
    return {};
}
void SDKBase::OpenMap(const std::string& /*mapJson*/) {}
std::string SDKBase::GetAndroidMainActivityName() {
    return fmt::format("{}.MainActivity", kApplicationIdentifier);
}
// Only the limits are kept; the callback is neither stored nor called.
void SDKBase::PickImageFromGallery(CallBackNativeCamera /*callback*/, int32_t widthMax,
                                   int32_t heightMax, int32_t imageQuality) {
    StoreImageLimits(widthMax, heightMax, imageQuality);
}
void SDKBase::TakeCameraShot(CallBackNativeCamera /*callback*/, int32_t widthMax, int32_t heightMax,
                             int32_t imageQuality) {
    StoreImageLimits(widthMax, heightMax, imageQuality);
}

std::string SDKBase::GetTimeStamp() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Rounding goes to the nearest second, not down: 1000.6 gives "1000" plus one, that is "1001".
    return fmt::format("{}", static_cast<int64_t>(std::llround(seconds)));
}

bool SDKBase::ReceiveMessage(std::string_view method, const std::any& arg) {
    // The pointer form of any_cast gives null instead of throwing when the argument is not a
    // std::string; the handlers then receive an empty text.
    const std::string* text = std::any_cast<std::string>(&arg);
    if (method == "OnSDK") {
        OnSDK(text != nullptr ? *text : std::string());
        return true;
    }
    if (method == "OnPickImageFinished") {
        OnPickImageFinished(text != nullptr ? *text : std::string());
        return true;
    }
    if (method == "OnCameraShotFinished") {
        OnCameraShotFinished(text != nullptr ? *text : std::string());
        return true;
    }
    // False tells the caller that the method name is not one handled here.
    return false;
}

void SDKBase::Update() {
    // Messages are polled before the key is checked, so answers already due are handled before an
    // exit is asked for. Without a bridge there is nothing to poll, but the key still works.
    if (JavaBridge* bridge = JavaBridge::current()) {
        bridge->Poll(&JavaBridge::SendMessage);
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        // Quit is virtual, so a derived class decides what the back key leads to; here it does
        // nothing.
        Quit("");
    }
}
