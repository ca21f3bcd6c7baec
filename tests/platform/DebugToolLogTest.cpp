/*
 * Checks how DebugTool turns log calls into hourly text files: level filter, change of hour,
 * clean-up, restarts, masking, failed writes and reading back the tail. Tests call
 * DebugTool::Initializer with a level, log through engine::Log and compare the file's text.
 * DebugTool takes the time from the fixture's m_now, so a test moves the hour by changing that
 * field. A restart is played by resetting the runtime, calling SetUp again and then Initializer.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"

#include "platform/DebugTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using engine::Log;
using engine::LogType;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// 2026-03-14 09:30:00 UTC.
const Clock::time_point kStart = Clock::from_time_t(1773480600);

// A missing file gives an empty string, just as an empty file does.
std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client whose persistent folder is a temporary one, its log files named in UTC by a
// clock the test moves.
class LogFile : public ::testing::Test {
protected:
    // Tests also call this to start a new run. They reset m_runtime first, because the assignment
    // below builds the new Runtime before it destroys the old one. m_now keeps its value.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        engine::ApplicationSettings settings;
        settings.persistentDataPath = m_dir.path().string();
        m_runtime =
            std::make_unique<engine::Runtime>(std::make_unique<engine::SimulatedClock>(), settings);
        DebugTool::SetClock([this] { return m_now; });
    }
    fs::path Logs() const { return m_dir.path() / "Logs"; }

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
    Clock::time_point m_now = kStart;
    // Declared last and so destroyed first, while the folder and m_now still exist.
    std::unique_ptr<engine::Runtime> m_runtime;
};

TEST_F(LogFile, EntriesUpToTheLevelAreWrittenExceptionsAlways) {
    struct Case {
        int level;
        std::string expected;
    };
    // An entry is a message line and a stack line, which is empty for the plain calls: "error\n\n"
    // against "exception\nat x\n".
    const Case cases[] = {
        {0, "error\n\nexception\nat x\n"},
        {2, "error\n\nwarning\n\nexception\nat x\n"},
        {3, "error\n\nwarning\n\ninfo\n\nexception\nat x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A second Initializer in one run only warns, so each level needs a new runtime. The
        // folder goes too, since all cases share one hour and would append to the same file.
        m_runtime.reset();
        fs::remove_all(Logs());
        SetUp();
        DebugTool::Initializer(c.level);
        EXPECT_EQ(DebugTool::logWritePath(), m_dir.path().string() + "/Logs/2026-03-14-09.txt");
        Log::Error("error");
        Log::Warning("warning");
        Log::Info("info");
        Log::Write(LogType::Exception, "exception", "at x");
        EXPECT_EQ(Read(DebugTool::logWritePath()), c.expected);
    }
}

TEST_F(LogFile, EachHourHasItsFileAndOldOnesGo) {
    fs::create_directories(Logs());
    for (const char* name : {"2026-03-11-09.txt", "2026-03-11-10.txt", "notes.txt"}) {
        std::ofstream(Logs() / name) << "old\n";
    }
    DebugTool::logKeepHours() = 72;
    // 09:30: the file of 72.5 hours ago goes, the one of 71.5 hours ago stays.
    DebugTool::Initializer(3);
    Log::Info("first");
    EXPECT_FALSE(fs::exists(Logs() / "2026-03-11-09.txt"));
    EXPECT_TRUE(fs::exists(Logs() / "2026-03-11-10.txt"));

    m_now += std::chrono::minutes(45);  // 10:15
    // This entry goes to a new file, and old ones are cleared without another Initializer: at
    // 10:15 the file of 2026-03-11 10:00 is 72.25 hours old, past the limit of 72.
    Log::Info("second");
    EXPECT_EQ(DebugTool::logWritePath(), (Logs() / "2026-03-14-10.txt").string());
    EXPECT_EQ(Read(Logs() / "2026-03-14-09.txt"), "first\n\n");
    EXPECT_EQ(Read(Logs() / "2026-03-14-10.txt"), "second\n\n");
    EXPECT_FALSE(fs::exists(Logs() / "2026-03-11-10.txt"));
    // What is not a log file of ours stays.
    EXPECT_TRUE(fs::exists(Logs() / "notes.txt"));
}

TEST_F(LogFile, ALaterStartInTheSameHourAppends) {
    DebugTool::Initializer(3);
    Log::Info("one run");
    m_runtime.reset();
    SetUp();
    m_now += std::chrono::minutes(10);
    DebugTool::Initializer(3);
    Log::Info("the next");
    EXPECT_EQ(Read(DebugTool::logWritePath()), "one run\n\nthe next\n\n");
}

TEST_F(LogFile, ASecondInitializerOnlyWarnsAndKeepsTheFirstFile) {
    DebugTool::Initializer(3);
    const std::string first = DebugTool::logWritePath();
    DebugTool::Initializer(0);
    DebugTool::InitializerCrashReport("EditorTest", "9f8e7d6c5b");
    EXPECT_EQ(m_log.Count(LogType::Warning), 2u);
    EXPECT_TRUE(m_log.Contains(LogType::Warning, "Debug tool already initialized"));
    EXPECT_FALSE(DebugTool::isCrashReport());
    EXPECT_EQ(DebugTool::logWritePath(), first);
    // Still level 3.
    Log::Info("kept");
    // Searched for, not compared as a whole, because the two warnings may be in the file too.
    EXPECT_NE(Read(first).find("kept\n"), std::string::npos);
}

TEST_F(LogFile, ACallbackThatLogsDoesNotRecurse) {
    std::vector<std::string> heard;
    DebugTool::logWritedCallback() = [&heard](const std::string& message, const std::string&,
                                              LogType type) {
        heard.push_back(message);
        // Logged while the callback runs, this entry neither calls it again nor reaches the file.
        Log::Write(type, "echo of " + message);
    };
    DebugTool::Initializer(3);
    Log::Warning("once");
    EXPECT_EQ(heard, std::vector<std::string>{"once"});
    EXPECT_EQ(Read(DebugTool::logWritePath()), "once\n\n");
}

TEST_F(LogFile, AFailedWriteStopsFileLoggingForTheRun) {
    int calls = 0;
    DebugTool::logWritedCallback() = [&calls](const std::string&, const std::string&, LogType) {
        ++calls;
    };
    DebugTool::Initializer(3);
    Log::Info("written");
    EXPECT_EQ(calls, 1);
    // The file's place is taken by a folder: the next write fails.
    const std::string path = DebugTool::logWritePath();
    fs::remove(path);
    fs::create_directory(path);
    Log::Info("lost");
    // The path is free again, so a new attempt could succeed; that no file appears shows that none
    // is made.
    fs::remove(path);
    Log::Info("after");
    // The callback goes quiet together with the file: neither the lost entry nor the one after it
    // was counted.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LogFile, NoSecretReachesTheFileOrTheCallback) {
    std::vector<std::string> heard;
    DebugTool::logWritedCallback() = [&heard](const std::string& message,
                                              const std::string& stackTrace, LogType) {
        // Joined so that one search covers both the message and the stack trace.
        heard.push_back(message + "|" + stackTrace);
    };
    DebugTool::Initializer(3);
    Log::Info(R"(login answer {{"userId":"10001","token":"tk-9f2","password":"hunter2"}})");
    Log::Write(LogType::Exception, "Pay failed: accessToken=tk-9f2&amount=6", "sign: abc123");
    const std::string text = Read(DebugTool::logWritePath());
    for (const char* secret : {"tk-9f2", "hunter2", "abc123"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        for (const std::string& line : heard) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // Only the values are masked, up to the closing quote or the &, so the keys, userId and amount
    // stay readable.
    EXPECT_EQ(text,
              "login answer {\"userId\":\"10001\",\"token\":\"***\",\"password\":\"***\"}\n\n"
              "Pay failed: accessToken=***&amount=6\nsign: ***\n");
}

TEST_F(LogFile, ReadCurrentLogGivesTheTailFromALineStart) {
    EXPECT_EQ(DebugTool::ReadCurrentLog(100), "");  // no file yet
    DebugTool::Initializer(3);
    // Ten entries of 100 characters: a 98-character line and an empty stack line.
    std::string whole;
    for (int i = 0; i < 10; ++i) {
        // One digit and 97 letters make 98 characters; with two line breaks an entry takes 100, so
        // entry i starts at offset 100 * i.
        const std::string line = std::to_string(i) + std::string(97, 'x');
        Log::Info("{}", line);
        whole += line + "\n\n";
    }
    ASSERT_EQ(whole.size(), 1000u);
    // The last line break at or before 900 is the one at 899.
    EXPECT_EQ(DebugTool::ReadCurrentLog(100), whole.substr(899));
    // 1000 - 150 = 850 lies inside an entry, so the start moves back to the break at 799. The
    // result has 201 characters, more than asked for, and begins with that line break.
    EXPECT_EQ(DebugTool::ReadCurrentLog(150), whole.substr(799));
    // 0 sets no limit, and a limit above the file's size also gives the whole file.
    EXPECT_EQ(DebugTool::ReadCurrentLog(0), whole);
    EXPECT_EQ(DebugTool::ReadCurrentLog(5000), whole);
}

}  // namespace
