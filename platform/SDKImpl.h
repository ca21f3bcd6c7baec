#pragma once

#include <optional>
#include <string>

#include "platform/JavaBridge.h"
#include "platform/SDKBase.h"

/// The Android SDK: each call is a static call on the Java class
/// "com.ruzezodar.qelm.sdk.MainActivity" with the scripts' JSON text. Without a Java layer
/// (no bridge in this client) every call answers with the defaults of SDKBase. Main thread.
class SDKImpl : public SDKBase {
    ENGINE_COMPONENT(SDKImpl)

public:
    static constexpr const char* kJavaClass = "com.ruzezodar.qelm.sdk.MainActivity";

    /// The one instance on the scene object "SDK", made (again) when missing; it survives
    /// scene loads. nullptr without a runtime.
    static SDKImpl* instance();

    /// The error of the last failed Java call, cleared by reading; scripts raise it.
    std::optional<std::string> TakeJavaError();

    float GetBattery() override;
    float GetBrightness() override;
    void SetBrightness(float val) override;
    std::string GetPlatformName() override;
    std::string GetChannelID() override;
    void Initialize(const std::string& initJson) override;
    void Login(const std::string& loginJson) override;
    void LoginOut(const std::string& outJson) override;
    void Pay(const std::string& payJson) override;
    void Quit(const std::string& quitJson) override;
    void UploadRoleInfo(const std::string& roleJson) override;
    void Query(const std::string& queryJson) override;
    void OpenModule(const std::string& paramJson) override;
    std::string GetXGPushToken() override;
    void OpenMap(const std::string& mapJson) override;
    void PickImageFromGallery(CallBackNativeCamera callback, int32_t widthMax, int32_t heightMax,
                              int32_t imageQuality) override;
    void TakeCameraShot(CallBackNativeCamera callback, int32_t widthMax, int32_t heightMax,
                        int32_t imageQuality) override;

private:
    /// The Java call through the client's bridge, traced; nullopt when there is no bridge.
    /// A failure is logged and kept for TakeJavaError.
    std::optional<JavaResult> CallJava(const char* method, std::optional<std::string> argument,
                                       JavaResultType resultType);
    void CallJavaVoid(const char* method, const std::string& argument);

    std::optional<std::string> m_javaError;
};
