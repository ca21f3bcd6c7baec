#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/Behaviour.h"

/// What one share carries.
struct ShareContent {
    std::string title;
    std::string text;
    std::string imagePath;
    std::string url;
    std::string imageUrl;
    std::string musicUrl;
    int32_t contentType = 0;
    /// Extra share parameters, each passed on unchanged.
    nlohmann::ordered_json extraParams = nlohmann::ordered_json::object();
    /// Platform numbers the platform menu leaves out.
    std::vector<int32_t> hiddenPlatforms;

    nlohmann::ordered_json ToJson() const;
};

/// The social-share SDK: it shares content to one platform or shows a platform menu, each
/// under a request id, and reports the result later. The native side behind it is reached
/// through the client's Java bridge (class "com.ruzezodar.qelm.sdk.ShareSDK", methods
/// "ShareContent" and "ShowPlatformList") and answers with the message "OnShareResult" to
/// the object "ShareSDK". Every share is traced ("share"). Main thread.
class ShareSDK : public engine::Behaviour {
    ENGINE_COMPONENT(ShareSDK)

public:
    static constexpr const char* kJavaClass = "com.ruzezodar.qelm.sdk.ShareSDK";
    static constexpr const char* kObjectName = "ShareSDK";
    /// The built-in template the component comes from when there is one.
    static constexpr const char* kSettingsTemplate = "ShareSDKSettings";

    using ResultHandler = std::function<void(int32_t reqID, int32_t state, int32_t platformType,
                                             const nlohmann::ordered_json& data)>;
    ResultHandler resultHandler;

    /// The platform's number; 0 for a name the SDK does not know.
    static int32_t PlatformType(std::string_view name);
    /// Every platform the SDK knows, by name, in number order.
    static const std::vector<std::pair<std::string, int32_t>>& Platforms();

    /// The request id of the share.
    int32_t ShareTo(int32_t platformType, const ShareContent& content);
    int32_t ShowPlatformList(const ShareContent& content, float x, float y);

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;

private:
    int32_t Send(const char* method, nlohmann::ordered_json request);

    int32_t m_nextRequest = 1;
};
