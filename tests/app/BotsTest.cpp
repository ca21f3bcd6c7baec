// The bot scripts' reporting API in a real Lua state, and the report's arithmetic.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/lua/LuaInclude.h"

#include "app/bots/BotLua.h"
#include "app/bots/BotReport.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the Bot functions by running small Lua chunks against them, then the percentile and
// report functions on hand-made results. The fixture gives each Lua test a fresh state with the
// Bot functions bound and a known id and total; a test calls Run for a chunk's result as text,
// then looks at the measures in BotState or at the captured log. The report tests need no Lua
// state and call their functions directly.
class BotLuaTest : public ::testing::Test {
protected:
    BotLuaTest() {
        BotState::Current().id = 7;
        BotState::Current().total = 9;
        luaL_openlibs(m_L);
        BindBot(m_L);
    }
    ~BotLuaTest() override { lua_close(m_L); }

    // The chunk's one result as text, or its error.
    std::string Run(const std::string& chunk) {
        if (luaL_dostring(m_L, chunk.c_str()) != 0) {
            return std::string("error: ") + lua_tostring(m_L, -1);
        }
        const char* text = lua_tostring(m_L, -1);
        // Copied before the stack is cleared, because the text belongs to the Lua value and may be
        // collected once that is popped. A result that is neither string nor number has no text
        // and gives "nil".
        std::string result = text != nullptr ? text : "nil";
        lua_settop(m_L, 0);
        return result;
    }

    // Members are built before the constructor body writes to BotState::Current(), and destroyed
    // only after the destructor has closed the Lua state.
    testsupport::ClientState m_client;
    testsupport::LogCapture m_log;
    lua_State* m_L = luaL_newstate();
};

TEST_F(BotLuaTest, CountersAndTimingsAreTheClientsOwn) {
    EXPECT_EQ(Run("return Bot.id .. '/' .. Bot.total"), "7/9");
    Run("Bot.Count('logins') Bot.Count('logins') Bot.Count('news', 3)");
    EXPECT_EQ(Run("Bot.Begin('login') return type(Bot.End('login'))"), "number");
    Run("Bot.Time('rtt', 0.25)");
    const BotMeasures& m = BotState::Current().measures;
    EXPECT_EQ(m.counters.at("logins"), 2);
    EXPECT_EQ(m.counters.at("news"), 3);
    EXPECT_EQ(m.timings.at("login").size(), 1u);
    EXPECT_THAT(m.timings.at("rtt"), ElementsAre(0.25));
}

// Each misuse records nothing and says why; none raises an error in the script.
TEST_F(BotLuaTest, MisuseIsLoggedNotRecorded) {
    struct Case {
        const char* chunk;
        const char* warning;
    };
    const Case cases[] = {
        {"return tostring(Bot.End('never'))", "Bot.End: never was not begun"},
        {"Bot.Count() return 'nil'", "Bot.Count: the first argument must be a name"},
        {"Bot.Count('') return 'nil'", "Bot.Count: the first argument must be a name"},
        {"Bot.Begin(5) return 'nil'", "Bot.Begin: the first argument must be a name"},
        {"Bot.Time('t', -1) return 'nil'", "Bot.Time: t needs a number of seconds of 0 or more"},
        {"Bot.Time('t', 'soon') return 'nil'",
         "Bot.Time: t needs a number of seconds of 0 or more"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since some cases expect the same warning and an earlier one would
        // otherwise satisfy a later check. A raised error would come back as "error: ..." and fail
        // the comparison with "nil".
        m_log.Clear();
        EXPECT_EQ(Run(c.chunk), "nil") << c.chunk;
        EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, c.warning)) << c.chunk;
    }
    EXPECT_THAT(BotState::Current().measures.counters, IsEmpty());
    EXPECT_THAT(BotState::Current().measures.timings, IsEmpty());
}

TEST_F(BotLuaTest, LoadGivesTheScriptOrWhy) {
    EXPECT_EQ(Run("local f, why = Bot.Load() return tostring(f) .. ', ' .. why"),
              "nil, no bot script");
    BotState::Current().scriptFile = "/nonexistent/bot.lua";
    EXPECT_THAT(Run("local f, why = Bot.Load() return why"),
                ::testing::HasSubstr("/nonexistent/bot.lua"));
}

TEST(BotReportTest, PercentilesAreNearestRank) {
    struct Case {
        std::vector<double> values;
        double p50, p95, p99, max;
    };
    std::vector<double> hundred;
    // Filled from 100 down to 1, so the expected values hold only if Percentiles does not rely on
    // sorted input. Nearest rank takes the value at the rounded-up position: 0.95 * 100 gives the
    // 95th value, 95. For {2, 1}, 0.5 * 2 gives the first, 1, and 0.95 * 2 = 1.9 rounds up to the
    // second, 2.
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(i);
    }
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{3}, 3, 3, 3, 3},
        {{2, 1}, 1, 2, 2, 2},
        {hundred, 50, 95, 99, 100},
    };
    for (const Case& c : cases) {
        const nlohmann::json p = Percentiles(c.values);
        EXPECT_EQ(p["count"], c.values.size());
        EXPECT_EQ(p["p50"], c.p50);
        EXPECT_EQ(p["p95"], c.p95);
        EXPECT_EQ(p["p99"], c.p99);
        EXPECT_EQ(p["max"], c.max);
    }
}

TEST(BotReportTest, CountsOutcomesCodesAndMeasuresOverClients) {
    BotClientResult ok;
    ok.outcome = "ok";
    ok.stages = {{"manifest", 0.5}};
    ok.measures.counters = {{"logins", 1}};
    ok.measures.timings = {{"login", {0.1}}};
    BotClientResult stopped;
    stopped.id = 1;
    stopped.outcome = "startup_error";
    stopped.errorCode = 501;
    stopped.stages = {{"manifest", 1.5}};
    stopped.lastLines = {"bundle download failed"};
    // The worker's line and back, as the supervisor reads it.
    const BotClientResult read = BotResultFromJson(BotResultToJson(stopped));
    EXPECT_EQ(read.errorCode, 501);
    EXPECT_THAT(read.lastLines, ElementsAre("bundle download failed"));

    // The good client is passed twice around the stopped one, so logins add up to 2 and the login
    // timings hold two entries. The largest manifest stage, 1.5, comes from the stopped client,
    // which also gives the single error code. Its position in the list is kept: index 1 has the
    // last lines, index 0 has no such key.
    const nlohmann::json report = BuildBotReport({ok, read, ok}, {}, nlohmann::json::object());
    EXPECT_EQ(report["clients"], 3);
    EXPECT_EQ(report["outcomes"], (nlohmann::json{{"ok", 2}, {"startup_error", 1}}));
    EXPECT_EQ(report["errorCodes"], (nlohmann::json{{"501", 1}}));
    EXPECT_EQ(report["counters"]["logins"], 2);
    EXPECT_EQ(report["timings"]["login"]["count"], 2);
    EXPECT_EQ(report["stages"]["manifest"]["max"], 1.5);
    EXPECT_FALSE(report["each"][0].contains("lastLines"));
    EXPECT_EQ(report["each"][1]["lastLines"][0], "bundle download failed");
}

}  // namespace
