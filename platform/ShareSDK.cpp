/*
 * Turns share requests into JSON calls on a Java class and passes the later results to a handler.
 * Both ways of sharing build a request for one sender, which adds a fresh id, calls the bridge and
 * traces the exchange with secrets masked. The result comes separately, as a message whose JSON
 * carries the id, and nothing here remembers open requests: the caller matches the two by the
 * number it got back.
 */
#include "platform/ShareSDK.h"

#include "engine/app/Trace.h"
#include "engine/log/Log.h"

#include "platform/JavaBridge.h"
#include "platform/SecretMask.h"

ENGINE_DEFINE_COMPONENT(ShareSDK, engine::Behaviour)

nlohmann::ordered_json ShareContent::ToJson() const {
    return {{"title", title},
            {"text", text},
            {"imagePath", imagePath},
            {"url", url},
            {"imageUrl", imageUrl},
            {"musicUrl", musicUrl},
            {"contentType", contentType},
            {"extraParams", extraParams},
            {"hiddenPlatforms", hiddenPlatforms}};
}

const std::vector<std::pair<std::string, int32_t>>& ShareSDK::Platforms() {
    static const std::vector<std::pair<std::string, int32_t>> kPlatforms = {
        {"Weibo", 1},    {"WeChat", 2},  {"WeChatMoments", 3}, {"QQ", 4},          {"QZone", 5},
        {"Facebook", 6}, {"Twitter", 7}, {"Line", 8},          {"SystemShare", 9},
    };
    return kPlatforms;
}

int32_t ShareSDK::PlatformType(std::string_view name) {
    for (const auto& [platform, number] : Platforms()) {
        if (platform == name) {
            return number;
        }
    }
    return 0;
}

int32_t ShareSDK::Send(const char* method, nlohmann::ordered_json request) {
    // An id is used up by each request, also when there is no bridge or the call fails, so the
    // caller gets a number in those cases too.
    const int32_t reqID = m_nextRequest++;
    request["reqID"] = reqID;
    const std::string argument = request.dump();
    JavaBridge* bridge = JavaBridge::current();
    // Only the traced copy is masked; the bridge gets the argument unchanged.
    nlohmann::ordered_json line = {{"method", method}, {"request", MaskSecrets(argument)}};
    if (bridge == nullptr) {
        line["answered"] = "default";
    } else {
        const JavaResult result =
            bridge->CallStatic({kJavaClass, method, argument, JavaResultType::Void});
        line["answered"] = result.error ? "error" : "void";
        if (result.error) {
            line["error"] = *result.error;
            engine::Log::Error("Share {} failed: {}", method, *result.error);
        }
    }
    engine::Trace::Write("share", line);
    return reqID;
}

int32_t ShareSDK::ShareTo(int32_t platformType, const ShareContent& content) {
    return Send("ShareContent", {{"platform", platformType}, {"content", content.ToJson()}});
}

int32_t ShareSDK::ShowPlatformList(const ShareContent& content, float x, float y) {
    return Send("ShowPlatformList", {{"x", x}, {"y", y}, {"content", content.ToJson()}});
}

bool ShareSDK::ReceiveMessage(std::string_view method, const std::any& arg) {
    if (method != "OnShareResult") {
        return false;
    }
    const std::string* text = std::any_cast<std::string>(&arg);
    // With exceptions off, bad text parses to a discarded value, and a missing string is parsed as
    // empty text. Neither is an object, so both end in the warning below.
    const nlohmann::ordered_json result =
        nlohmann::ordered_json::parse(text != nullptr ? *text : std::string(), nullptr, false);
    // A missing or non-integer field reads as 0; a state written as 2.0 is a float in JSON and
    // reads as 0 too.
    const auto number = [&](const char* key) -> int32_t {
        if (!result.is_object() || !result.contains(key) || !result[key].is_number_integer()) {
            return 0;
        }
        return static_cast<int32_t>(result[key].get<int64_t>());
    };
    if (!result.is_object() || !result.contains("reqID")) {
        engine::Log::Warning("ShareSDK: a share result without a request id: {}",
                             text != nullptr ? MaskSecrets(*text) : std::string());
        return true;
    }
    // A result without a data object reaches the handler with a null JSON value.
    const nlohmann::ordered_json data = result.contains("data") && result["data"].is_object()
                                            ? result["data"]
                                            : nlohmann::ordered_json();
    if (resultHandler) {
        resultHandler(number("reqID"), number("state"), number("platformType"), data);
    }
    return true;
}
