#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Texture2D;
}  // namespace engine
class ShareSDK;

/// The phone's native SDK, platform-neutral: every call with a harmless default, so the game
/// runs in a desktop build; the callback that carries the native layer's answers to the
/// scripts; the back key. Lives on the scene object "SDK". Main thread.
class SDKBase : public engine::Behaviour {
    ENGINE_COMPONENT(SDKBase)

public:
    /// The native layer's answer, as the JSON text it sent.
    using SDKCallback = engine::Delegate<void(const std::string& resultJson)>;
    /// A gallery or camera result: the image and the path of its file (both null when
    /// loading failed or was cancelled).
    using CallBackNativeCamera = engine::Delegate<void(
        const std::shared_ptr<engine::Texture2D>& texture, const std::optional<std::string>& path)>;

    SDKCallback sdkCallback;
    CallBackNativeCamera pickImageFinished;
    CallBackNativeCamera cameraShotFinished;
    /// The share SDK, made on the first share; the callbacks waiting for share results.
    engine::Handle<ShareSDK> shareComponent;
    std::map<int32_t, SDKCallback> shareCallbacks;

    /// The image limits of gallery and camera results (512, 512, 75 until a call sets them).
    static int32_t& s_WidthMax();
    static int32_t& s_HeightMax();
    static int32_t& s_Quality();

    /// Hands the answer to sdkCallback; without one it is logged (secrets masked).
    virtual void OnSDK(const std::string& resultJson);
    virtual float GetBattery();
    virtual float GetBrightness();
    virtual void SetBrightness(float val);
    /// 1 when the device reaches any network, else 0.
    virtual float GetWifiStrength();
    virtual std::string GetPlatformName();
    virtual std::string GetChannelID();
    virtual std::string GetDeviceId();
    virtual std::string GetDeviceModel();
    virtual std::string GetAndroidId();
    virtual std::string GetSystemVersion();
    virtual void Initialize(const std::string& initJson);
    virtual void Login(const std::string& loginJson);
    virtual void LoginOut(const std::string& outJson);
    virtual void Pay(const std::string& payJson);
    virtual void Quit(const std::string& quitJson);
    virtual void UploadRoleInfo(const std::string& roleJson);
    virtual void Query(const std::string& queryJson);
    virtual std::string GetQuery(const std::string& queryJson);
    virtual void OpenModule(const std::string& paramJson);
    virtual std::string GetXGPushToken();
    virtual void OpenMap(const std::string& mapJson);
    virtual std::string GetAndroidMainActivityName();
    virtual void PickImageFromGallery(CallBackNativeCamera callback, int32_t widthMax,
                                      int32_t heightMax, int32_t imageQuality);
    virtual void TakeCameraShot(CallBackNativeCamera callback, int32_t widthMax, int32_t heightMax,
                                int32_t imageQuality);

    /// The native side's gallery and camera results: the image file's path, empty or
    /// "Cancelled". The camera's file is removed once read.
    void OnPickImageFinished(const std::string& path);
    void OnCameraShotFinished(const std::string& path);
    /// Shares what inputJson asks for at the end of this frame; callback hears the result.
    void CallShare(const std::string& inputJson, SDKCallback callback);

    /// Whole seconds since 1970-01-01 00:00:00 UTC, rounded, in decimal.
    static std::string GetTimeStamp();

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;

protected:
    /// Delivers the native side's due messages, then the back key asks for the exit flow.
    void Update() override;

    static void StoreImageLimits(int32_t widthMax, int32_t heightMax, int32_t imageQuality);

private:
    engine::Routine ShareRoutine(std::string inputJson, SDKCallback callback);
    void OnShareResult(int32_t reqID, int32_t state, int32_t platformType,
                       const nlohmann::ordered_json& data);
    ShareSDK* ShareComponent();
};
