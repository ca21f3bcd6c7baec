/*
 * Checks that crash reporting keeps its configuration behind DebugTool's static calls and holds a
 * user id only after set-up. The fixture captures the log, so the tests can read back both the
 * configuration and what was written about it. InitializerCrashReport has to come before
 * CrashReportSetUserID for an id to stick, and calling it again drops the id.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/DebugTool.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"

namespace {

class DebugToolTest : public ::testing::Test {
protected:
    testsupport::ClientState m_state;
    testsupport::LogCapture m_log;
};

constexpr const char* kAppId = "9f8e7d6c5b";

TEST_F(DebugToolTest, SetUpRecordsTheConfigurationAndLogsTheChannelOnly) {
    EXPECT_FALSE(DebugTool::isCrashReport());
    DebugTool::InitializerCrashReport("Android_brask_qelm", kAppId);
    ASSERT_TRUE(DebugTool::isCrashReport());
    const CrashReportConfig& config = DebugTool::crashReportConfig();
    EXPECT_EQ(config.appId, kAppId);
    EXPECT_EQ(config.channel, "Android_brask_qelm");
    EXPECT_EQ(config.userID, "");
    EXPECT_FALSE(config.debugMode);
    EXPECT_TRUE(config.reportErrorLogs);
    EXPECT_FALSE(config.quitAfterCrash);

    // One line exactly: a second message during set-up fails here, and the reads of lines()[0]
    // below need at least one.
    ASSERT_EQ(m_log.lines().size(), 1u);
    EXPECT_EQ(m_log.lines()[0].type, engine::LogType::Info);
    EXPECT_NE(m_log.lines()[0].message.find("Android_brask_qelm"), std::string::npos);
    EXPECT_EQ(m_log.lines()[0].message.find(kAppId), std::string::npos);
}

TEST_F(DebugToolTest, UserIdIsKeptOnlyOnceSetUp) {
    DebugTool::CrashReportSetUserID("early");
    EXPECT_FALSE(DebugTool::isCrashReport());
    EXPECT_EQ(DebugTool::crashReportConfig().userID, "");

    DebugTool::InitializerCrashReport("EditorTest", kAppId);
    EXPECT_EQ(DebugTool::crashReportConfig().userID, "");  // the early one was not kept
    DebugTool::CrashReportSetUserID("1.0.17");
    EXPECT_EQ(DebugTool::crashReportConfig().userID, "1.0.17");
    DebugTool::CrashReportSetUserID("1.0.18");
    EXPECT_EQ(DebugTool::crashReportConfig().userID, "1.0.18");

    // Setting up again starts from the default configuration: no user.
    DebugTool::InitializerCrashReport("other", kAppId);
    EXPECT_EQ(DebugTool::crashReportConfig().channel, "other");
    EXPECT_EQ(DebugTool::crashReportConfig().userID, "");
    // 1.0.17 and 1.0.18 share the prefix 1.0.1, so one search per line catches either id in the
    // log.
    for (const auto& line : m_log.lines()) {
        EXPECT_EQ(line.message.find("1.0.1"), std::string::npos) << line.message;
    }
}

}  // namespace
