/*
 * Exposes the SDK, location and diagnostics classes to Lua under fixed names. BindPlatform
 * registers the delegate types, then describes SDKBase, SDKImpl, LocationTool and DebugTool in
 * turn, using the helpers above it to adapt signatures, callbacks and errors. Failures become
 * script errors in two ways: JavaOp asks the SDK for a Java error after the wrapped call, and the
 * cloud upload helpers throw when their result is missing.
 */
#include "platform/PlatformLua.h"

#include <string>
#include <type_traits>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/render/Texture2D.h"

#include "platform/DebugTool.h"
#include "platform/LocationTool.h"
#include "platform/QCloudCos.h"
#include "platform/SDKImpl.h"
#include "startup/release/BuildSettings.h"

namespace {

// A Java call that failed raises its error in the calling script.
template <auto M>
struct JavaOp;
// Unpacks the method pointer's type, so one template covers differing signatures. C is deduced and
// not fixed to SDKImpl, because a pointer to an inherited method carries the type of the class
// that declares it. Only non-const methods match; a const one would need a further specialization.
template <class C, class R, class... Args, R (C::*M)(Args...)>
struct JavaOp<M> {
    // Takes the SDK as its first parameter, which lets Extension bind it like a method of the
    // object.
    static R Call(SDKImpl& sdk, Args... args) {
        if constexpr (std::is_void_v<R>) {
            (sdk.*M)(args...);
            Raise(sdk);
        } else {
            // The result is held until the error check, so a failed call throws and its value
            // never reaches the script.
            R result = (sdk.*M)(args...);
            Raise(sdk);
            return result;
        }
    }
    static void Raise(SDKImpl& sdk) {
        if (std::optional<std::string> error = sdk.TakeJavaError()) {
            throw LuaScriptError(*error);
        }
    }
};

// Returns by value; scripts replace the callback through SetSdkCallback, not through a reference
// to the field.
SDKBase::SDKCallback GetSdkCallback(SDKBase& sdk) {
    return sdk.sdkCallback;
}
// nil gives the shared empty delegate: for the SDK that is no callback at all, so answers
// are logged again.
template <class D>
D Unless(D callback) {
    return luabind::IsEmptyDelegate(callback) ? D() : std::move(callback);
}

void SetSdkCallback(SDKBase& sdk, SDKBase::SDKCallback callback) {
    sdk.sdkCallback = Unless(std::move(callback));
}

// Scripts pass the limits as numbers; the host keeps them whole.
void PickImageFromGallery(SDKImpl& sdk, SDKBase::CallBackNativeCamera callback, int32_t widthMax,
                          int32_t heightMax, int32_t imageQuality) {
    JavaOp<&SDKImpl::PickImageFromGallery>::Call(sdk, std::move(callback), widthMax, heightMax,
                                                 imageQuality);
}
void TakeCameraShot(SDKImpl& sdk, SDKBase::CallBackNativeCamera callback, int32_t widthMax,
                    int32_t heightMax, int32_t imageQuality) {
    JavaOp<&SDKImpl::TakeCameraShot>::Call(sdk, std::move(callback), widthMax, heightMax,
                                           imageQuality);
}

void CallShare(SDKImpl& sdk, const std::string& inputJson, SDKBase::SDKCallback callback) {
    // A nil callback is turned into an empty one before the SDK sees it.
    sdk.CallShare(inputJson, Unless(std::move(callback)));
}

// The cloud upload helpers raise their failures in the calling script.
std::string QCloudCosComputeFileSHA1(const std::string& localFile) {
    std::string error;
    std::optional<std::string> digest = QCloudCos::ComputeFileSHA1(localFile, &error);
    if (!digest) {
        // The prefix is the name scripts call, so the message points to the failing function.
        throw LuaScriptError("QCloudCosComputeFileSHA1: " + error);
    }
    return *digest;
}
std::vector<uint8_t> QCloudCosBuildUploadContent(const std::string& jsonData) {
    std::string error;
    std::optional<std::vector<uint8_t>> body = QCloudCos::BuildUploadContent(jsonData, &error);
    if (!body) {
        throw LuaScriptError("QCloudCosBuildUploadContent: " + error);
    }
    // Moved out of the optional, as returning *body would copy the whole upload.
    return std::move(*body);
}

// This and the next two are bound with a getter alone, so scripts can read the limits and the
// quality but not assign them. NativeImage::LoadImageFromFile works with the same values.
int32_t WidthMax() {
    return SDKBase::s_WidthMax();
}
int32_t HeightMax() {
    return SDKBase::s_HeightMax();
}
int32_t Quality() {
    return SDKBase::s_Quality();
}

void InitializerCrashReport(const std::string& channel) {
    // Scripts give only the channel; the app id is taken from the build settings, so it does not
    // pass through Lua.
    DebugTool::InitializerCrashReport(channel, BuildSettings::current().crashReportAppId);
}
std::string LogWritePath() {
    return DebugTool::logWritePath();
}
DebugTool::LogWritedCallback GetLogWritedCallback() {
    return DebugTool::logWritedCallback();
}
void SetLogWritedCallback(DebugTool::LogWritedCallback callback) {
    // logWritedCallback() returns a reference to the stored delegate, so this assignment replaces
    // it, and the next written entry uses the new one.
    DebugTool::logWritedCallback() = Unless(std::move(callback));
}
int32_t GetLogKeepHours() {
    return DebugTool::logKeepHours();
}
void SetLogKeepHours(int32_t hours) {
    // Takes effect when the next hour's file is started, as old logs are looked for only then.
    // With 24, a file 25 hours old goes at that point.
    DebugTool::logKeepHours() = hours;
}

void RegisterDelegateTypes() {
    // A function-local static runs the lambda once per process, however many Lua states are bound.
    static const bool s_registered = [] {
        luabind::RegisterDelegateType<SDKBase::SDKCallback>("SDKBase.SDKCallback");
        luabind::RegisterDelegateType<SDKBase::CallBackNativeCamera>(
            "SDKBase.CallBackNativeCamera");
        luabind::RegisterDelegateType<DebugTool::LogWritedCallback>("DebugTool.LogWritedCallback");
        return true;
    }();
    (void)s_registered;
}

}  // namespace

void BindPlatform(lua_State* L) {
    RegisterDelegateTypes();
    // These calls take the Lua state, so unlike the registration above they run for each state.
    // The strings repeat those given to RegisterDelegateType and have to change together with
    // them.
    luabind::PutDelegateTypeName(L, "SDKBase.SDKCallback");
    luabind::PutDelegateTypeName(L, "SDKBase.CallBackNativeCamera");
    luabind::PutDelegateTypeName(L, "DebugTool.LogWritedCallback");
    // Bound ahead of SDKImpl, which names it as its base. sdkCallback goes through the getter and
    // setter pair so that assigning nil clears it.
    LuaClass<SDKBase>(L, "SDKBase")
        .Base<engine::Behaviour>()
        .Property<&GetSdkCallback, &SetSdkCallback>("sdkCallback")
        .StaticProperty<&WidthMax>("s_WidthMax")
        .StaticProperty<&HeightMax>("s_HeightMax")
        .StaticProperty<&Quality>("s_Quality")
        .Method<&SDKBase::OnSDK>("OnSDK")
        .Method<&SDKBase::OnPickImageFinished>("OnPickImageFinished")
        .Method<&SDKBase::OnCameraShotFinished>("OnCameraShotFinished")
        .End();
    // An entry wrapped in JavaOp throws the Java error into the script; a method bound by its
    // plain pointer would not, so the wrapper matters when adding one. The image, share and upload
    // entries use the adapters above, while Signature is bound directly.
    LuaClass<SDKImpl>(L, "SDKImpl")
        .Base<SDKBase>()
        .StaticProperty<&SDKImpl::instance>("instance")
        .Extension<&JavaOp<&SDKImpl::GetBattery>::Call>("GetBattery")
        .Extension<&JavaOp<&SDKImpl::GetBrightness>::Call>("GetBrightness")
        .Extension<&JavaOp<&SDKImpl::SetBrightness>::Call>("SetBrightness")
        .Extension<&JavaOp<&SDKImpl::GetWifiStrength>::Call>("GetWifiStrength")
        .Extension<&JavaOp<&SDKImpl::GetPlatformName>::Call>("GetPlatformName")
        .Extension<&JavaOp<&SDKImpl::GetChannelID>::Call>("GetChannelID")
        .Extension<&JavaOp<&SDKImpl::GetDeviceId>::Call>("GetDeviceId")
        .Extension<&JavaOp<&SDKImpl::GetDeviceModel>::Call>("GetDeviceModel")
        .Extension<&JavaOp<&SDKImpl::GetAndroidId>::Call>("GetAndroidId")
        .Extension<&JavaOp<&SDKImpl::GetSystemVersion>::Call>("GetSystemVersion")
        .Extension<&JavaOp<&SDKImpl::Initialize>::Call>("Initialize")
        .Extension<&JavaOp<&SDKImpl::Login>::Call>("Login")
        .Extension<&JavaOp<&SDKImpl::LoginOut>::Call>("LoginOut")
        .Extension<&JavaOp<&SDKImpl::Pay>::Call>("Pay")
        .Extension<&JavaOp<&SDKImpl::Quit>::Call>("Quit")
        .Extension<&JavaOp<&SDKImpl::UploadRoleInfo>::Call>("UploadRoleInfo")
        .Extension<&JavaOp<&SDKImpl::Query>::Call>("Query")
        .Extension<&JavaOp<&SDKImpl::GetQuery>::Call>("GetQuery")
        .Extension<&JavaOp<&SDKImpl::OpenModule>::Call>("OpenModule")
        .Extension<&JavaOp<&SDKImpl::GetXGPushToken>::Call>("GetXGPushToken")
        .Extension<&JavaOp<&SDKImpl::OpenMap>::Call>("OpenMap")
        .Extension<&JavaOp<&SDKImpl::GetAndroidMainActivityName>::Call>(
            "GetAndroidMainActivityName")
        .Extension<&PickImageFromGallery>("PickImageFromGallery")
        .Extension<&TakeCameraShot>("TakeCameraShot")
        .Static<&SDKBase::GetTimeStamp>("GetTimeStamp")
        .Extension<&CallShare>("CallShare")
        .Static<&QCloudCos::Signature>("QCloudCosSignature")
        .Static<&QCloudCosComputeFileSHA1>("QCloudCosComputeFileSHA1")
        .Static<&QCloudCosBuildUploadContent>("QCloudCosBuildUploadContent")
        .End();
    // Everything here is static, so scripts use the class without an instance. The position values
    // are properties with a getter alone, and each read asks the service again; status arrives as
    // a plain number.
    LuaClass<LocationTool>(L, "LocationTool")
        .Static<&LocationTool::Start>("Start")
        .Static<&LocationTool::Stop>("Stop")
        .StaticProperty<&LocationTool::isEnabledByUser>("isEnabledByUser")
        .StaticProperty<&LocationTool::status>("status")
        .StaticProperty<&LocationTool::latitude>("latitude")
        .StaticProperty<&LocationTool::longitude>("longitude")
        .StaticProperty<&LocationTool::altitude>("altitude")
        .StaticProperty<&LocationTool::horizontalAccuracy>("horizontalAccuracy")
        .StaticProperty<&LocationTool::verticalAccuracy>("verticalAccuracy")
        .StaticProperty<&LocationTool::timestamp>("timestamp")
        .End();
    // isCrashReport, crashReportConfig and SetClock are not bound here, so this table does not let
    // scripts read the crash set-up or change the clock. The callback and the keeping time can be
    // assigned; the log path can only be read.
    LuaClass<DebugTool>(L, "DebugTool")
        .Static<&InitializerCrashReport>("InitializerCrashReport")
        .Static<&DebugTool::CrashReportSetUserID>("CrashReportSetUserID")
        .Static<&DebugTool::Initializer>("Initializer")
        .Static<&DebugTool::ReadCurrentLog>("ReadCurrentLog")
        .StaticProperty<&LogWritePath>("logWritePath")
        .StaticProperty<&GetLogWritedCallback, &SetLogWritedCallback>("logWritedCallback")
        .StaticProperty<&GetLogKeepHours, &SetLogKeepHours>("logKeepHours")
        .End();
}
