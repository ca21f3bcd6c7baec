/*
 * Exercises SDKImpl's calls to the Java side and the messages that come back, with a simulated
 * native side in its place. A call goes through JavaBridge to the script parsed from JSON, which
 * may return a result at once, fail, or send messages to a scene object after some frames or
 * seconds. Those messages reach sdkCallback, where the fixture collects them, so a test has to
 * tick frames before it looks at the answers. The trace and the log are read back as well, to see
 * that calls are recorded and secrets are masked.
 */
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"

#include "platform/SDKImpl.h"
#include "platform/SimulatedNative.h"
#include "tests/platform/NativeClient.h"

using engine::LogType;
using engine::RuntimePlatform;

namespace {

TEST(SDKImpl, PlatformNameFollowsTheRunningPlatform) {
    struct Case {
        RuntimePlatform platform;
        const char* platformName;
    };
    const Case cases[] = {
        {RuntimePlatform::Android, "Android_brask_qelm"},
        {RuntimePlatform::LinuxPlayer, "EditorTest"},
        {RuntimePlatform::WindowsPlayer, "EditorTest"},
        {RuntimePlatform::OSXPlayer, "EditorTest"},
        {RuntimePlatform::IPhonePlayer, "EditorTest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::Application::PlatformName(c.platform));
        engine::ApplicationSettings settings;
        settings.platform = c.platform;
        // Each case has a runtime of its own, destroyed at the end of its pass, and the SDK is
        // asked for only once that runtime exists.
        engine::Runtime runtime(std::make_unique<engine::SimulatedClock>(), settings);
        SDKImpl* sdk = SDKImpl::instance();
        ASSERT_NE(sdk, nullptr);
        EXPECT_EQ(sdk->GetPlatformName(), c.platformName);
    }
}

// A client on Android with its native side simulated from a file's text (none when empty)
// and a trace to read back.
class NativeSide : public NativeClient {
protected:
    // Installs the native side, if there is one, before asking for the SDK, then collects the
    // answers in the order they arrive. A failed assertion leaves only this helper, not the test
    // that called it.
    void Start(const std::string& nativeText) {
        StartClient();
        if (!nativeText.empty()) {
            std::string error;
            auto native = SimulatedNative::Parse(nativeText, &error);
            ASSERT_NE(native, nullptr) << error;
            JavaBridge::Set(std::move(native));
        }
        m_sdk = SDKImpl::instance();
        ASSERT_NE(m_sdk, nullptr);
        m_sdk->sdkCallback = [this](const std::string& json) { m_answers.push_back(json); };
    }
    SDKImpl* m_sdk = nullptr;
    std::vector<std::string> m_answers;
};

// A call with a list of answers uses them in turn and then repeats the last. "$argument.orderId"
// is replaced by that field of the call's own argument, and a "json" given as a text is sent
// unchanged. A message may wait for "frames" or "seconds"; with neither, it comes within the next
// frame.
constexpr const char* kNative = R"({
  "calls": {
    "Login": {"messages": [{"json": {"code": 0, "userId": "10001", "token": "tk-9f2"},
                            "frames": 2}]},
    "Pay": [
      {"messages": [{"json": {"code": 0, "orderId": "$argument.orderId"}, "seconds": 0.5}]},
      {"messages": [{"json": {"code": -2, "msg": "cancelled"}}]}
    ],
    "Quit": {"messages": [{"json": "{\"exit\":true}"}]},
    "OpenMap": {"error": "no map application"},
    "GetBattery": {"result": 0.25},
    "GetChannelID": {"result": "qelm_cn"},
    "GetXGPushToken": {"result": "push-42"}
  }
})";

TEST_F(NativeSide, CallsAreAnsweredAsTheFileSays) {
    struct Case {
        const char* name;
        std::function<void(SDKImpl&)> call;
        int framesBefore;  // frames with no answer yet
        int framesUntil;   // frames after which every answer has come
        std::vector<std::string> answers;
    };
    // All cases run on one client in this order, and the Pay rows depend on it: A1 takes the first
    // answer, A2 the second, and A3 finds the list used up. Login's two frames are split into one
    // still silent and one that delivers. Half a second is 15 frames, so 14 must be silent, and
    // after 2 more the answer must be there.
    const Case cases[] = {
        {"login answers two frames later",
         [](SDKImpl& sdk) { sdk.Login(R"({"account":"veldor"})"); },
         1,
         1,
         {R"({"code":0,"userId":"10001","token":"tk-9f2"})"}},
        // 0.5 s at the simulated clock's 30 frames a second.
        {"the first payment is paid half a second later, naming its order",
         [](SDKImpl& sdk) { sdk.Pay(R"({"orderId":"A1","price":6})"); },
         14,
         2,
         {R"({"code":0,"orderId":"A1"})"}},
        {"the second payment is cancelled",
         [](SDKImpl& sdk) { sdk.Pay(R"({"orderId":"A2","price":6})"); },
         0,
         1,
         {R"({"code":-2,"msg":"cancelled"})"}},
        {"later payments answer as the last one did",
         [](SDKImpl& sdk) { sdk.Pay(R"({"orderId":"A3"})"); },
         0,
         1,
         {R"({"code":-2,"msg":"cancelled"})"}},
        {"a text answer is sent as it is",
         [](SDKImpl& sdk) { sdk.Quit(""); },
         0,
         1,
         {R"({"exit":true})"}},
        {"a call the file does not name sends nothing",
         [](SDKImpl& sdk) { sdk.UploadRoleInfo(R"({"roleId":7})"); },
         0,
         3,
         {}},
        {"a failing call sends nothing", [](SDKImpl& sdk) { sdk.OpenMap("{}"); }, 0, 3, {}},
    };
    Start(kNative);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_answers.clear();
        c.call(*m_sdk);
        Frames(c.framesBefore);
        EXPECT_TRUE(m_answers.empty());
        Frames(c.framesUntil);
        EXPECT_EQ(m_answers, c.answers);
    }
    // Taking the error also clears it, so the second call finds nothing.
    EXPECT_EQ(m_sdk->TakeJavaError(), "no map application");
    EXPECT_EQ(m_sdk->TakeJavaError(), std::nullopt);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "Java call OpenMap failed: no map application"));

    // Every call and every message is in the trace, the token masked.
    const auto calls = TraceEvents("native_call");
    // Login, three payments, Quit, UploadRoleInfo and OpenMap: a call is recorded even when the
    // script does not name it or makes it fail.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0]["class"], "com.ruzezodar.qelm.sdk.MainActivity");
    EXPECT_EQ(calls[0]["method"], "Login");
    EXPECT_EQ(calls[0]["argument"], R"({"account":"veldor"})");
    EXPECT_EQ(calls[6]["method"], "OpenMap");
    EXPECT_EQ(calls[6]["answered"], "error");
    const auto messages = TraceEvents("native_message");
    // Login, the three payments and Quit each sent one message; the unnamed and the failing call
    // sent none.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0]["object"], "SDK");
    EXPECT_EQ(messages[0]["method"], "OnSDK");
    // Only the record is masked. The callback above received the real token, tk-9f2.
    EXPECT_EQ(messages[0]["text"], R"({"code":0,"userId":"10001","token":"***"})");
}

TEST_F(NativeSide, ResultsComeFromTheFileAndDefaultsWithoutOne) {
    Start(kNative);
    EXPECT_FLOAT_EQ(m_sdk->GetBattery(), 0.25f);
    EXPECT_EQ(m_sdk->GetChannelID(), "qelm_cn");
    EXPECT_EQ(m_sdk->GetXGPushToken(), "push-42");
    // Not named in the file: the Java side's empty answers.
    EXPECT_FLOAT_EQ(m_sdk->GetBrightness(), 0.0f);
    // Never asked of the Java side.
    EXPECT_EQ(m_sdk->GetDeviceId(), "");
    EXPECT_EQ(m_sdk->GetDeviceModel(), "");
    EXPECT_EQ(m_sdk->GetAndroidId(), "");
    EXPECT_EQ(m_sdk->GetSystemVersion(), "");
    EXPECT_EQ(m_sdk->GetQuery("{}"), "");
    EXPECT_EQ(m_sdk->GetAndroidMainActivityName(), "com.ruzezodar.qelm.sdk.MainActivity");
}

TEST_F(NativeSide, WithoutANativeSideEveryCallAnswersTheDefault) {
    Start("");
    // Removes the callback that Start has set, so that the answer sent below has no taker and goes
    // to the log.
    m_sdk->sdkCallback = {};
    EXPECT_FLOAT_EQ(m_sdk->GetBattery(), 0.0f);
    EXPECT_EQ(m_sdk->GetChannelID(), "");
    // With no Java side to ask, the strength follows the reachability: 1 while there is a network,
    // 0 once it is set to unreachable.
    EXPECT_FLOAT_EQ(m_sdk->GetWifiStrength(), 1.0f);
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    EXPECT_FLOAT_EQ(m_sdk->GetWifiStrength(), 0.0f);
    m_sdk->Login("{}");
    Frames(3);
    EXPECT_EQ(m_sdk->TakeJavaError(), std::nullopt);
    // An answer with no script to take it is logged, its secrets masked.
    m_sdk->gameObject()->SendMessage(
        "OnSDK", std::any(std::string(R"({"userId":"1","token":"tk","pwd":"x"})")));
    EXPECT_TRUE(m_log.Contains(LogType::Info, R"({"userId":"1","token":"***","pwd":"***"})"));
    const auto calls = TraceEvents("native_call");
    // GetBattery, GetChannelID and Login; reading the wifi strength leaves no entry here. The last
    // of them is Login, marked as answered by default since nothing was installed to answer it.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2]["answered"], "default");
}

TEST_F(NativeSide, TheBackKeyAsksForTheExitFlowOncePerPress) {
    Start(R"({"calls": {"Quit": {"messages": [{"json": {"quit": "asked"}}]}}})");
    engine::Input::SetKey(engine::KeyCode::Escape, true);
    // The key stays down for three frames and must still ask only once. The frame after its
    // release lets the next SetKey count as a new press.
    Frames(3);
    engine::Input::SetKey(engine::KeyCode::Escape, false);
    Frames(1);
    engine::Input::SetKey(engine::KeyCode::Escape, true);
    Frames(1);
    engine::Input::SetKey(engine::KeyCode::Escape, false);
    // Leaves time for the answer to the second press to arrive before the answers are compared.
    Frames(2);
    EXPECT_EQ(m_answers, (std::vector<std::string>{R"({"quit":"asked"})", R"({"quit":"asked"})"}));
    const auto calls = TraceEvents("native_call");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["method"], "Quit");
    EXPECT_EQ(calls[0]["argument"], "");
}

TEST_F(NativeSide, MessagesOfTheirOwnAndToMissingObjects) {
    // These messages belong to no call and start by themselves. The first frame counts as frame 0,
    // so a message with "frames": 2 is still out after two ticks and comes with the third. The one
    // to Nobody has no delay and is dropped within those two ticks, with a warning and without
    // disturbing the other.
    Start(R"({"messages": [{"json": {"push": 1}, "frames": 2},
                           {"object": "Nobody", "json": {}}]})");
    // Timed from the SDK's first frame.
    Frames(2);
    EXPECT_TRUE(m_answers.empty());
    EXPECT_TRUE(m_log.Contains(LogType::Warning,
                               "Native message OnSDK for a missing object Nobody dropped"));
    Frames(1);
    EXPECT_EQ(m_answers, (std::vector<std::string>{R"({"push":1})"}));
}

TEST(SimulatedNative, FilesThatSayWhatItCannotDoAreRefused) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The error starts with the place of the mistake, narrowing from the call to its answer or
    // message, as in "Pay: message:". Unknown fields are refused and not skipped, so a misspelt
    // "call" or "delay" does not pass unnoticed. "frames" must be whole, while "seconds" may be a
    // fraction.
    const Case cases[] = {
        {"[]", "not a JSON object"},
        {"{\"call\": {}}", "file: unknown field \"call\""},
        {R"({"calls": {"Pay": []}})", "Pay: no answers"},
        {R"({"calls": {"Pay": {"result": true}}})",
         "Pay: answer: \"result\" must be a number or a text"},
        {R"({"calls": {"Pay": {"messages": [{"frames": -1}]}}})",
         "Pay: message: \"frames\" must be a whole number, 0 or more"},
        {R"({"calls": {"Pay": {"messages": [{"delay": 1}]}}})",
         "Pay: message: unknown field \"delay\""},
        {R"({"messages": [{"seconds": "soon"}]})",
         "message: \"seconds\" must be a number, 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(SimulatedNative::Parse(c.text, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // For a file that cannot be read, only the failure and the presence of some reason are
    // checked, not its wording.
    EXPECT_FALSE(SimulatedNative::Install("/nonexistent/native.json", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
