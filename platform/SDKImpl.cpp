/*
 * Forwards the SDK calls to static methods of a Java class and falls back on the SDKBase defaults
 * when no bridge is present. Nearly all of the work runs through CallJava, which makes the call,
 * writes a trace line for it and remembers an error until TakeJavaError fetches it. Void calls
 * return nothing to the script; gallery and camera results come later through the callbacks stored
 * here. One instance per StateStore is made on demand by instance().
 */
#include "platform/SDKImpl.h"

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "platform/SecretMask.h"

namespace {

struct Instance {
    engine::Handle<SDKImpl> handle;
};

bool IsAndroid() {
    return engine::Application::platform() == engine::RuntimePlatform::Android;
}

// Names the expected result for the trace line; void is also the answer for a value outside the
// enumeration.
const char* ResultTypeName(JavaResultType type) {
    switch (type) {
        case JavaResultType::Float:
            return "float";
        case JavaResultType::Text:
            return "text";
        case JavaResultType::Void:
            break;
    }
    return "void";
}

}  // namespace

ENGINE_DEFINE_COMPONENT(SDKImpl, SDKBase)

SDKImpl* SDKImpl::instance() {
    // Without a running engine there is no place to keep or create the object, so callers must be
    // ready for null.
    if (engine::Runtime::Current() == nullptr) {
        return nullptr;
    }
    engine::Handle<SDKImpl>& handle = engine::StateStore::Current().Get<Instance>().handle;
    // An object already being destroyed counts as gone, and a new one takes its place in the
    // handle.
    if (SDKImpl* current = handle.Get(); current != nullptr && !current->isDestroying()) {
        return current;
    }
    engine::GameObject* object = engine::GameObject::Create("SDK");
    SDKImpl* created = object->AddComponent<SDKImpl>();
    handle = created;
    // Keeps the object through scene changes, so callbacks stored on it are still there when an
    // answer arrives.
    engine::DontDestroyOnLoad(object);
    return created;
}

std::optional<std::string> SDKImpl::TakeJavaError() {
    // Reading also clears: a second call gives nullopt until another Java call fails. Successful
    // calls leave an earlier error in place, and a newer error overwrites it.
    return std::exchange(m_javaError, std::nullopt);
}

// An empty optional means only that there was no bridge. A call that failed in Java still returns
// its result with error set, so the getters below do not switch to the base default in that case.
std::optional<JavaResult> SDKImpl::CallJava(const char* method, std::optional<std::string> argument,
                                            JavaResultType resultType) {
    JavaBridge* bridge = JavaBridge::current();
    nlohmann::ordered_json line = {{"class", kJavaClass}, {"method", method}};
    if (argument) {
        // The trace gets a masked copy, while Java receives the argument unchanged. The copy has
        // to be made here, before the argument is moved into the call.
        line["argument"] = MaskSecrets(*argument);
    }
    if (bridge == nullptr) {
        line["answered"] = "default";
        engine::Trace::Write("native_call", line);
        return std::nullopt;
    }
    JavaResult result = bridge->CallStatic({kJavaClass, method, std::move(argument), resultType});
    // A battery query answered with 0.5 is traced with "answered" as "float" and "result" as 0.5;
    // a failed one has "answered" as "error" and the message under "error".
    line["answered"] = result.error ? "error" : ResultTypeName(resultType);
    if (result.error) {
        line["error"] = *result.error;
        engine::Log::Error("Java call {} failed: {}", method, *result.error);
        m_javaError = result.error;
    } else if (resultType == JavaResultType::Float) {
        line["result"] = result.number;
    } else if (resultType == JavaResultType::Text) {
        line["result"] = MaskSecrets(result.text);
    }
    engine::Trace::Write("native_call", line);
    return result;
}

// An empty text is still passed as an argument, unlike nullopt, which means that the method takes
// none. The result is dropped, so a failure shows only in the log, the trace and TakeJavaError.
void SDKImpl::CallJavaVoid(const char* method, const std::string& argument) {
    CallJava(method, argument, JavaResultType::Void);
}

float SDKImpl::GetBattery() {
    const auto result = CallJava("GetBattery", std::nullopt, JavaResultType::Float);
    return result ? result->number : SDKBase::GetBattery();
}
float SDKImpl::GetBrightness() {
    const auto result = CallJava("GetBrightness", std::nullopt, JavaResultType::Float);
    return result ? result->number : SDKBase::GetBrightness();
}
void SDKImpl::SetBrightness(float val) {
    // The Java method takes the number; it crosses as its JSON text.
    CallJavaVoid("SetBrightness", nlohmann::json(val).dump());
}
std::string SDKImpl::GetPlatformName() {
    // Needs no Java call: the name depends on the platform alone, not on whether a bridge exists.
    return IsAndroid() ? "Android_brask_qelm" : SDKBase::GetPlatformName();
}
std::string SDKImpl::GetChannelID() {
    const auto result = CallJava("GetChannelID", std::nullopt, JavaResultType::Text);
    return result ? result->text : SDKBase::GetChannelID();
}
void SDKImpl::Initialize(const std::string& initJson) {
    CallJavaVoid("Initialize", initJson);
}
void SDKImpl::Login(const std::string& loginJson) {
    CallJavaVoid("Login", loginJson);
}
void SDKImpl::LoginOut(const std::string& outJson) {
    CallJavaVoid("LoginOut", outJson);
}
void SDKImpl::Pay(const std::string& payJson) {
    CallJavaVoid("Pay", payJson);
}
void SDKImpl::Quit(const std::string& quitJson) {
    CallJavaVoid("Quit", quitJson);
}
void SDKImpl::UploadRoleInfo(const std::string& roleJson) {
    CallJavaVoid("UploadRoleInfo", roleJson);
}
void SDKImpl::Query(const std::string& queryJson) {
    CallJavaVoid("Query", queryJson);
}
void SDKImpl::OpenModule(const std::string& paramJson) {
    CallJavaVoid("OpenModule", paramJson);
}
std::string SDKImpl::GetXGPushToken() {
    const auto result = CallJava("GetXGPushToken", std::nullopt, JavaResultType::Text);
    return result ? result->text : SDKBase::GetXGPushToken();
}
void SDKImpl::OpenMap(const std::string& mapJson) {
    CallJavaVoid("OpenMap", mapJson);
}
void SDKImpl::PickImageFromGallery(CallBackNativeCamera callback, int32_t widthMax,
                                   int32_t heightMax, int32_t imageQuality) {
    StoreImageLimits(widthMax, heightMax, imageQuality);
    // Limits and callback are stored before Java is called, so they are in place whenever the
    // result comes. A second request replaces a callback still waiting. Without a bridge the
    // callback stays stored and CallJava only writes its trace line.
    pickImageFinished = std::move(callback);
    CallJava("PickImageFromGallery", std::nullopt, JavaResultType::Void);
}
void SDKImpl::TakeCameraShot(CallBackNativeCamera callback, int32_t widthMax, int32_t heightMax,
                             int32_t imageQuality) {
    StoreImageLimits(widthMax, heightMax, imageQuality);
    // Kept apart from the gallery callback, so a pending gallery request is not disturbed by a
    // camera shot.
    cameraShotFinished = std::move(callback);
    CallJava("TakeCameraShot", std::nullopt, JavaResultType::Void);
}
