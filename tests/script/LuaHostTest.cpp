/*
 * Drives Lua through the engine's script host, on a simulated clock and a temporary folder, and
 * checks what scripts and C++ callers can observe. The fixture builds the runtime, hands the
 * loader its key and fetches the manager, in that order. Tests then define Lua globals with
 * DoString, advance the host with Tick or SetPaused, and read the outcome through Eval or the
 * captured log. Some effects appear only after a Tick, such as freeing a reference released on
 * another thread. The final test needs no Lua and builds its own runtime for each folder.
 */
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Runtime.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Lifecycle.h"

#include "script/LuaConst.h"
#include "script/LuaFileLoader.h"
#include "script/LuaManager.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/EncryptTool.h"
#include "tests/script/LuaEval.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "util/MonoSingleton.h"

namespace {

using testing::HasSubstr;

// Enciphers each source in place with the build's script key, the same key the fixture gives the
// loader, so require can read the result. The caller owns the bundle; tests register only its raw
// pointer and so keep the unique_ptr alive for as long as they load modules from it.
std::unique_ptr<engine::AssetBundle> ScriptBundle(
    const std::vector<std::pair<std::string, std::string>>& files) {
    engine::BundleWriter writer;
    for (const auto& [name, source] : files) {
        std::vector<uint8_t> bytes(source.begin(), source.end());
        EncryptTool::TeaEncrypt(bytes, BuildSettings::current().scriptKey);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(writer.Add(name, engine::AssetType::Text, bytes));
    }
    return engine::AssetBundle::LoadFromMemory(writer.Finish(), "scripts");
}

class LuaHostTest : public ::testing::Test {
protected:
    // The order matters: the folder paths go into the settings the runtime is built from, and the
    // loader has its key before the manager is fetched and any script is loaded.
    LuaHostTest() {
        engine::ApplicationSettings settings;
        settings.persistentDataPath = m_dir.path().string();
        // Only a path at this point; a test that wants built-in scripts creates the folder itself.
        settings.resourcesPath = (m_dir.path() / "resources").string();
        m_runtime =
            std::make_unique<engine::Runtime>(std::make_unique<engine::SimulatedClock>(), settings);
        engine::Resources::SetFolder(settings.resourcesPath);
        MonoSingletonHost::SetReady(true);
        LuaFileLoader::Instance().SetScriptKey(BuildSettings::current().scriptKey.data());
        m_manager = LuaManager::instance();
    }
    // Ends the runtime while the log capture and the temporary folder still exist, so shutdown can
    // use both.
    ~LuaHostTest() override { m_runtime.reset(); }

    std::string Eval(const std::string& expression) {
        return testsupport::EvalFirst(*m_manager, expression);
    }

    testsupport::LogCapture m_log;
    testsupport::TempDir m_dir;
    std::unique_ptr<engine::Runtime> m_runtime;
    // Not owned here. It is of no use once the manager's game object has been destroyed.
    LuaManager* m_manager = nullptr;
};

TEST_F(LuaHostTest, RequireFindsEncipheredScriptsUnderTheirSearchKeys) {
    auto ui = ScriptBundle({{"login.lua.bytes", "return { who = 'login' }"}});
    auto root = ScriptBundle({{"main.lua.bytes", "return { who = 'main' }"}});
    // The key is the module path without its last part: "a.b" plus the entry login.lua.bytes
    // answers require('a.b.login').
    LuaFileLoader::Instance().AddSearchBundle("a.b", ui.get());
    LuaFileLoader::Instance().AddSearchBundle("root", root.get());
    EXPECT_EQ(Eval("require('a.b.login').who"), "login");
    EXPECT_EQ(Eval("require('A/B/Login').who"), "login") << "the same module by another spelling";
    EXPECT_EQ(Eval("require('Main').who"), "main");
    auto game = ScriptBundle({{"lua.lua.bytes", "return { who = 'game/lua' }"}});
    auto gameRoot = ScriptBundle({{"game.lua.bytes", "return { who = 'game' }"}});
    LuaFileLoader::Instance().AddSearchBundle("game", game.get());
    // A second bundle under "root"; the lookup of 'game.lua' below has to reach this one.
    LuaFileLoader::Instance().AddSearchBundle("root", gameRoot.get());
    EXPECT_EQ(Eval("require('game/lua').who"), "game/lua") << "a module named lua";
    // After a dot, a final "lua" counts as an extension, so this is module game from the root
    // bundle. With a slash, as in 'game/lua', it is a module called lua under the key "game".
    EXPECT_EQ(Eval("require('game.lua').who"), "game") << "a written extension";
    ASSERT_TRUE(LuaFileLoader::Instance().ReadFile("A.B.LOGIN.lua"));
    EXPECT_EQ(LuaFileLoader::FindFileError("x/y.lua"), "x/y");
    EXPECT_EQ(LuaFileLoader::FindFileError("x/y"), "x/y");
    // pcall returns false and then the message; select(2, ...) drops the false, so Eval sees the
    // message. The dots of the module name appear as slashes in it.
    EXPECT_THAT(Eval("select(2, pcall(require, 'no.such.module'))"),
                HasSubstr("no file 'no/such/module'"));
}

TEST_F(LuaHostTest, BundleScriptsWinOverPlainBuiltInOnes) {
    std::filesystem::create_directories(m_dir.path() / "resources/Lua/shared");
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // require looks for it.
    std::ofstream(m_dir.path() / "resources/Lua/shared/config.lua.txt")
        << "return { from = 'builtin' }";
    std::ofstream(m_dir.path() / "resources/Lua/only.lua.txt")
        << "return { from = 'builtin only' }";
    // Offers the same module, shared.config, as the file above but with different content, so the
    // value of "from" tells which source was used.
    auto shared = ScriptBundle({{"config.lua.bytes", "return { from = 'bundle' }"}});
    LuaFileLoader::Instance().AddSearchBundle("shared", shared.get());
    EXPECT_EQ(Eval("require('shared.config').from"), "bundle");
    EXPECT_EQ(Eval("require('only').from"), "builtin only")
        << "built-in scripts are not deciphered";
}

TEST_F(LuaHostTest, CallsByName) {
    m_manager->DoString(
        "function add(a, b) return a + b end calls = 0 function count() calls = calls + 1 end",
        "defs");
    // Each value lists its kind, boolean, number and text; only the field matching the kind
    // counts, here 2 and 3.
    auto sum = m_manager->CallArgs("add", {{LuaManager::Value::Kind::Number, false, 2, ""},
                                           {LuaManager::Value::Kind::Number, false, 3, ""}});
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->at(0).number, 5);
    EXPECT_FALSE(m_manager->CallArgs("missing", {}));
    m_manager->Call("count");
    // Calling an unknown name has to leave the state usable: the count read next is still 1.
    m_manager->Call("missing");
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_FALSE(m_manager->GetTable("nothing"));
    EXPECT_TRUE(m_manager->GetTable("UpdateBeat"));
}

TEST_F(LuaHostTest, PauseAndResumeReachTheScripts) {
    // select('#', ...) counts the arguments received, so "pause0" proves both that the hook ran
    // and that it was passed nothing.
    m_manager->DoString(
        "seen = {} function OnApplicationPause(...) seen[#seen + 1] = 'pause' .. select('#', ...) "
        "end "
        "function OnApplicationActive(...) seen[#seen + 1] = 'active' .. select('#', ...) end",
        "defs");
    m_runtime->Tick();  // the host has started
    m_runtime->SetPaused(true);
    m_runtime->SetPaused(false);
    EXPECT_EQ(Eval("table.concat(seen, ',')"), "pause0,active0");
}

TEST_F(LuaHostTest, ScriptErrorsInTicksAreReportedAndTheNextTickRuns) {
    // The first tick raises ticks to 1 and the second handler then fails. On the second tick ticks
    // becomes 2 and nothing fails, so a final 2 shows that the error did not stop later frames.
    m_manager->DoString(
        "ticks = 0 UpdateBeat:Add(function() ticks = ticks + 1 end) "
        "UpdateBeat:Add(function() if ticks == 1 then error('tick failed') end end)",
        "defs");
    m_runtime->Tick();
    m_runtime->Tick();
    EXPECT_EQ(Eval("ticks"), "2");
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.message.find("tick failed") != std::string::npos;
    }));
}

TEST_F(LuaHostTest, HostErrorsBecomeScriptErrorsNamingTheirCause) {
    // A tick that fails outright (not inside an event) reports the last host error as its cause.
    m_manager->DoString(
        "local old = UpdateBeat.Call UpdateBeat.Call = function(...) "
        "GameObject.New('x').SetActive(nil, true) end",
        "defs");
    m_runtime->Tick();
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.type == engine::LogType::Error &&
               line.message.find("frame tick") != std::string::npos;
    }));
}

// A host error that a script has caught must not be blamed for a later, unrelated script error.
TEST_F(LuaHostTest, AScriptErrorNamesOnlyItsOwnHostCause) {
    const std::string failing = "GameObject.New('x').SetActive(nil, true)";
    struct Case {
        std::string before;  // run first, in its own call
        std::string chunk;
        bool namesCause;
    };
    // In turn: an uncaught host error, which is its own cause; one caught in an earlier call; and
    // one caught in the same chunk, followed by a host call that succeeds and then a plain error.
    const Case cases[] = {
        {"", failing, true},
        {"pcall(function() " + failing + " end)", "error('plain')", false},
        {"", "pcall(function() " + failing + " end) GameObject.New('y') error('plain')", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " | " + c.chunk);
        if (!c.before.empty()) {
            m_manager->DoString(c.before, "before");
        }
        // Drops anything logged by the "before" chunk, so the count below covers this chunk alone.
        m_log.Clear();
        EXPECT_FALSE(m_manager->DoString(c.chunk, "chunk"));
        // Must be fatal, since the next check reads the last line of the log.
        ASSERT_EQ(m_log.Count(engine::LogType::Error), 1u);
        EXPECT_EQ(m_log.lines().back().message.find("caused by: ") != std::string::npos,
                  c.namesCause)
            << m_log.lines().back().message;
    }

    // A tick after a call whose host error the script caught names nothing.
    m_manager->DoString("pcall(function() " + failing + " end)", "caught");
    m_manager->DoString("UpdateBeat.Call = function() error('tick failed') end", "defs");
    m_log.Clear();
    m_runtime->Tick();
    // Without at least one error line, the loop below would pass without showing that the tick had
    // failed.
    ASSERT_GE(m_log.Count(engine::LogType::Error), 1u);
    for (const auto& line : m_log.lines()) {
        EXPECT_EQ(line.message.find("caused by"), std::string::npos) << line.message;
    }
}

TEST_F(LuaHostTest, GlobalFunctionsCheckTheirArguments) {
    std::vector<int> hashes;
    // The handler captures a local by reference, so it is removed again below before hashes goes
    // out of scope.
    LuaManager::SetMotionBaseHandler(
        [&](int nameHash, int, float, float, int, bool) { hashes.push_back(nameHash); });
    EXPECT_THAT(Eval("select(2, pcall(SetMotionBase, 1, 2, 3, 4, 5))"),
                HasSubstr("wrong number of arguments"));
    EXPECT_THAT(Eval("select(2, pcall(SetMotionBase, 1, 2, 3, 4, 5, true, 7))"),
                HasSubstr("wrong number of arguments"));
    // A string is refused rather than taken as true, although Lua itself treats it as true in a
    // condition.
    EXPECT_THAT(Eval("select(2, pcall(SetMotionBase, 1, 2, 3, 4, 5, 'yes'))"),
                HasSubstr("boolean expected"));
    EXPECT_TRUE(hashes.empty());
    EXPECT_EQ(Eval("pcall(SetMotionBase, 12.9, 2, 0.5, 0.5, -1.7, false)"), "true");
    EXPECT_THAT(hashes, testing::ElementsAre(12));
    // Out of the 32-bit range: toward zero, then the low 32 bits, as a hash's bits are.
    hashes.clear();
    // For example, 2^31 has the low bits 0x80000000, which read as INT32_MIN; 2^32 + 5.5 drops its
    // fraction and leaves 5; -2^31 - 1 wraps to INT32_MAX. NaN and both infinities give 0.
    for (const char* hash : {"2^31", "2^32 - 1", "2^32 + 5.5", "-2^31 - 1", "-12.9", "0/0", "1/0",
                             "-1/0", "2^53 + 2"}) {
        EXPECT_EQ(Eval(fmt::format("pcall(SetMotionBase, {}, 2, 0, 0, 0, false)", hash)), "true");
    }
    EXPECT_THAT(hashes, testing::ElementsAre(INT32_MIN, -1, 5, INT32_MAX, -12, 0, 0, 0, 2));
    LuaManager::SetMotionBaseHandler(nullptr);
    // The argument check comes before the effect: a refused Quit must not request quitting.
    EXPECT_THAT(Eval("select(2, pcall(Quit, 1))"), HasSubstr("wrong number of arguments"));
    EXPECT_FALSE(m_runtime->quitRequested());
    m_manager->DoString("Quit()", "quit");
    EXPECT_TRUE(m_runtime->quitRequested());
}

TEST_F(LuaHostTest, LogErrorTraceAppendsTheScriptStack) {
    LuaManager::LogErrorTrace("window failed");
    ASSERT_FALSE(m_log.lines().empty());
    EXPECT_THAT(m_log.lines().back().message, testing::StartsWith("window failed"));
    EXPECT_THAT(m_log.lines().back().message, HasSubstr("stack traceback"));
}

TEST_F(LuaHostTest, ReferencesReleasedOnOtherThreadsWaitForTheFrame) {
    m_manager->DoString("function f() end", "defs");
    auto function = m_manager->GetFunction("f");
    ASSERT_TRUE(function);
    lua_State* L = m_manager->lua()->L();
    // The registry index is noted before Release, so the slot can still be inspected afterwards.
    const int ref = function->ref().ref();
    // Joining first means Release has finished, so a slot that is still filled shows deferral and
    // not a race.
    std::thread([&] { function->Release(); }).join();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_TRUE(lua_isfunction(L, -1)) << "still held until the next frame";
    lua_pop(L, 1);
    m_runtime->Tick();
    // The global f still keeps the function itself alive; what has to change is this registry
    // slot.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_isfunction(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaHostTest, AReferenceOutlivingItsStateDoesNothing) {
    m_manager->DoString("function f() end", "defs");
    auto function = m_manager->GetFunction("f");
    // Ends the manager while the test still holds a function reference; m_manager must not be used
    // after this.
    engine::DestroyImmediate(m_manager->gameObject());
    EXPECT_FALSE(LuaManager::IsValid());
    EXPECT_FALSE(function->Call());
    function->Release();
}

TEST(LuaConst, FollowsTheClientsPersistentFolder) {
    // The second folder shows that the paths follow the current runtime and are not kept from the
    // first. Each runtime is destroyed before the next one is built.
    for (const char* folder : {"/data/first", "/data/second"}) {
        engine::ApplicationSettings settings;
        settings.persistentDataPath = folder;
        engine::Runtime runtime(std::make_unique<engine::SimulatedClock>(), settings);
        EXPECT_EQ(LuaConst::Get().luaResDir, std::string(folder) + "/Android/Lua");
        EXPECT_EQ(LuaConst::Get().zbsDir, std::string(folder) + "/Android/Lua/mobdebug/");
    }
}

}  // namespace
