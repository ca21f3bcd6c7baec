/*
 * Drives shares from the JSON given to CallShare down to a simulated native side and back to the
 * caller's callback. A share is sent at the end of a frame, the native script answers with an
 * OnShareResult message to the ShareSDK object, and the request id in it finds the callback. Tests
 * read the sent requests back from the trace and the results from m_results, so both directions
 * are checked. Frames have to be run between a share and its checks.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"

#include "platform/QRCodeImage.h"
#include "platform/SDKImpl.h"
#include "platform/ScreenCapture.h"
#include "platform/ShareSDK.h"
#include "platform/SimulatedNative.h"
#include "tests/platform/NativeClient.h"

namespace {

// The share SDK's native side answers every share with its request id and platform.
constexpr const char* kShareNative = R"({"calls": {
  "ShareContent": {"messages": [{"object": "ShareSDK", "method": "OnShareResult",
      "json": {"reqID": "$argument.reqID", "state": 1, "platformType": "$argument.platform",
               "data": {"shared": true}}}]},
  "ShowPlatformList": {"messages": [{"object": "ShareSDK", "method": "OnShareResult",
      "json": {"reqID": "$argument.reqID", "state": 2, "platformType": 3}}]}
}})";

// Start is called by each test rather than from SetUp, because the platform differs between tests
// and one test starts two clients in turn.
class Share : public NativeClient {
protected:
    void Start(engine::RuntimePlatform platform = engine::RuntimePlatform::Android) {
        engine::ApplicationSettings settings;
        settings.platform = platform;
        settings.screenWidth = 32;
        settings.screenHeight = 24;
        StartClient(settings);
        std::string error;
        auto native = SimulatedNative::Parse(kShareNative, &error);
        // ASSERT_NE returns from Start only, so a script that fails to parse marks the test as
        // failed but does not stop the caller.
        ASSERT_NE(native, nullptr) << error;
        JavaBridge::Set(std::move(native));
        m_sdk = SDKImpl::instance();
    }
    // The callback holds this, so it must not be called after the fixture is gone. A result that
    // is not JSON makes parse throw instead of being stored.
    SDKBase::SDKCallback Keep() {
        return
            [this](const std::string& json) { m_results.push_back(nlohmann::json::parse(json)); };
    }
    // What each share asked of the native side.
    std::vector<nlohmann::json> Requests() {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& line : TraceEvents("share")) {
            // The request is JSON text inside a JSON trace line, so it is parsed a second time.
            // The method name is then merged in, and one object holds all that the checks need.
            nlohmann::json request = nlohmann::json::parse(line["request"].get<std::string>());
            request["method"] = line["method"];
            out.push_back(request);
        }
        return out;
    }

    SDKImpl* m_sdk = nullptr;
    std::vector<nlohmann::json> m_results;
};

TEST_F(Share, ASharesContentAndResultReachTheCallback) {
    Start();
    // Several members change on the way: shareType "3" arrives as the number contentType 3,
    // extraData as extraParams, and the name WeChat as platform 2.
    m_sdk->CallShare(R"({"title": "Victory", "text": "Join me", "imagePath": "/img/a.jpg",
                          "url": "https://veldor.example", "shareType": "3",
                          "extraData": {"campaign": "winter", "level": 9},
                          "singlePlatform": "WeChat"})",
                     Keep());
    // Nothing before the frame's end.
    EXPECT_TRUE(Requests().empty());
    // The trace has just been read; it is opened again before the frames whose request it has to
    // record.
    ASSERT_TRUE(engine::Trace::Open(TracePath()));
    // Three frames cover the sending at a frame's end and the answer's way back.
    Frames(3);
    ASSERT_EQ(m_results.size(), 1u);
    // Request ids start at 1. The script copies reqID and platform from the request's own
    // arguments, so these values prove the round trip.
    EXPECT_EQ(m_results[0], nlohmann::json::parse(
                                R"({"reqID": 1, "state": 1, "platformType": 2,
                                    "data": {"shared": true}})"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "ShareContent");
    EXPECT_EQ(requests[0]["platform"], 2);
    const nlohmann::json& content = requests[0]["content"];
    EXPECT_EQ(content["title"], "Victory");
    EXPECT_EQ(content["imagePath"], "/img/a.jpg");
    EXPECT_EQ(content["contentType"], 3);
    EXPECT_EQ(content["extraParams"], nlohmann::json::parse(R"({"campaign":"winter","level":9})"));
}

TEST_F(Share, TheMenuHidesEveryPlatformNotNamedOnAndroidOnly) {
    struct Case {
        engine::RuntimePlatform platform;
        size_t hidden;
    };
    // QQ is named twice but counts once, and Nowhere matches no platform, so on Android all
    // platforms but two are hidden.
    for (const Case c : {Case{engine::RuntimePlatform::Android, ShareSDK::Platforms().size() - 2},
                         Case{engine::RuntimePlatform::LinuxPlayer, 0}}) {
        SCOPED_TRACE(engine::Application::PlatformName(c.platform));
        m_results.clear();
        Start(c.platform);
        m_sdk->CallShare(R"({"text": "hi", "showPlatforms": ["QQ", "Weibo", "QQ", "Nowhere"]})",
                         Keep());
        Frames(3);
        ASSERT_EQ(m_results.size(), 1u);
        // No data from the SDK: no member for it.
        EXPECT_FALSE(m_results[0].contains("data"));
        EXPECT_EQ(m_results[0]["state"], 2);
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["method"], "ShowPlatformList");
        const auto hidden = requests[0]["content"]["hiddenPlatforms"].get<std::vector<int>>();
        EXPECT_EQ(hidden.size(), c.hidden);
        // Numbers above 0 show that the unknown name left no placeholder in the list. On the Linux
        // player the list is empty and the loop has nothing to check.
        for (const int number : hidden) {
            EXPECT_NE(number, ShareSDK::PlatformType("QQ"));
            EXPECT_NE(number, ShareSDK::PlatformType("Weibo"));
            EXPECT_GT(number, 0);
        }
        // The next case starts a client for another platform, so this runtime has to end first.
        m_runtime.reset();
    }
}

TEST_F(Share, ResultsForSharesWithoutACallbackAreIgnored) {
    Start();
    m_sdk->CallShare(R"({"singlePlatform": "QQ"})", {});
    m_sdk->CallShare("not json", Keep());
    Frames(3);
    // The second share's result only, with an empty request (so the menu).
    ASSERT_EQ(m_results.size(), 1u);
    // Id 2 shows that the share without a callback still used up id 1.
    EXPECT_EQ(m_results[0]["reqID"], 2);
    // An entry is dropped once its result has been delivered, and the share without a callback
    // leaves none behind either.
    EXPECT_EQ(m_sdk->shareCallbacks.size(), 0u);
    // A result nobody asked for.
    engine::GameObject::Find("ShareSDK")
        ->SendMessage("OnShareResult", std::any(std::string(R"({"reqID": 1, "state": 1})")));
    EXPECT_EQ(m_results.size(), 1u);
}

TEST_F(Share, TheLaterImageMemberWinsAndAFailedCaptureSharesNoPicture) {
    Start();
    engine::Resources::AddText(QRCodeImage::kResourceName, "https://veldor.example");
    // A requested screenshot takes the place of imagePath, and the flag may be the number 1 as
    // well as true.
    m_sdk->CallShare(R"({"imagePath": "/img/a.jpg", "screenshot": 1})", Keep());
    m_sdk->CallShare(R"({"imagePath": "/img/a.jpg", "screenshotWithQRCode": true,
                          "screenshot": true})",
                     Keep());
    // Lets the first two shares finish before their picture's path is blocked.
    Frames(3);
    // The first capture's place then taken, so the next capture cannot be written.
    std::filesystem::remove(ScreenCapture::Path());
    std::filesystem::create_directories(ScreenCapture::Path() + "/busy");
    m_sdk->CallShare(R"({"imagePath": "/img/a.jpg", "screenshot": 1})", Keep());
    Frames(3);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["content"]["imagePath"], ScreenCapture::Path());
    EXPECT_EQ(requests[1]["content"]["imagePath"], ScreenCapture::Path());
    // The path is emptied, with no return to /img/a.jpg from the same request. The share itself
    // still goes out, which is why there are three requests.
    EXPECT_EQ(requests[2]["content"]["imagePath"], "");
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "Share: the screen capture failed; sharing without a picture"));
}

TEST_F(Share, TheShareSDKIsMadeOnceOnTheObjectItsResultsAddress) {
    Start();
    m_sdk->CallShare("{}", {});
    ShareSDK* share = m_sdk->shareComponent.Get();
    ASSERT_NE(share, nullptr);
    // The native messages name their target object, "ShareSDK" in the script above, so under
    // another name the results would not arrive.
    EXPECT_EQ(share->gameObject()->name(), "ShareSDK");
    m_sdk->CallShare("{}", {});
    EXPECT_EQ(m_sdk->shareComponent.Get(), share);
}

}  // namespace
