/*
 * Exercises the path by which Lua functions become host delegates, and the moment their registry
 * references are given up. The fixture starts the runtime and LuaManager and exposes one
 * TestButton to scripts as the global button, so a chunk and the C++ code act on the same object.
 * A test typically runs a chunk, calls the resulting delegate from C++ and reads script state back
 * as text through Eval. Some releases wait for the next frame, so those tests tick the runtime
 * before counting references again.
 */
#include <climits>
#include <memory>
#include <thread>

#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/lua/LuaClass.h"
#include "engine/scene/Lifecycle.h"

#include "script/DelegateFactory.h"
#include "script/LuaManager.h"
#include "tests/script/LuaEval.h"
#include "tests/support/LogCapture.h"
#include "util/MonoSingleton.h"

namespace {

using testing::HasSubstr;

// A host class with callbacks of delegate type, as later subsystems have them.
struct TestButton {
    DelegateFactory::Action onClick;
    DelegateFactory::ComparisonInt onCompare;
    const DelegateFactory::Action& click() const { return onClick; }
    void SetClick(DelegateFactory::Action a) { onClick = std::move(a); }
    const DelegateFactory::ComparisonInt& compare() const { return onCompare; }
    void SetCompare(DelegateFactory::ComparisonInt c) { onCompare = std::move(c); }
    // Appends to the entries already in onClick, where SetClick replaces them.
    void AddListener(const DelegateFactory::Action& a) { onClick += a; }
};

using BytesCallback = engine::Delegate<void(const std::vector<uint8_t>& bytes)>;

class DelegateFactoryTest : public ::testing::Test {
protected:
    DelegateFactoryTest() {
        // The order matters: the runtime comes first, then singletons are marked ready, then
        // LuaManager is asked for, and its state receives the bindings below.
        m_runtime = std::make_unique<engine::Runtime>();
        MonoSingletonHost::SetReady(true);
        m_manager = LuaManager::instance();
        L = m_manager->lua()->L();
        LuaClass<TestButton>(L, "TestButton")
            .Property<&TestButton::click, &TestButton::SetClick>("click")
            .Property<&TestButton::compare, &TestButton::SetCompare>("compare")
            .Method<&TestButton::AddListener>("AddListener")
            .End();
        // Pushed as the shared pointer, so the script's button and m_button are one object.
        luabind::Push(L, m_button);
        lua_setglobal(L, "button");
    }
    // Members are destroyed in reverse order, which would take m_button before the runtime.
    // Resetting here ends the runtime while the button still holds its delegates, so their release
    // has to cope with that.
    ~DelegateFactoryTest() override { m_runtime.reset(); }

    // A failed ASSERT_TRUE returns from Run alone; the test is marked as failed but goes on.
    void Run(const std::string& chunk) { ASSERT_TRUE(m_manager->DoString(chunk, "test")) << chunk; }
    // Results come back as text, so numbers and booleans are compared as strings.
    std::string Eval(const std::string& expression) {
        return testsupport::EvalFirst(*m_manager, expression);
    }
    // How many registry slots hold the global function name.
    int RegistryCount(const std::string& name) {
        // Walks the whole registry and counts values equal to the global, so 1 means a single
        // reference is held. The name is pasted into the chunk and must be valid Lua; a global
        // that is nil matches nothing and gives 0.
        return std::stoi(
            Eval("(function() local n = 0 for _, v in pairs(debug.getregistry()) do "
                 "if v == " +
                 name + " then n = n + 1 end end return n end)()"));
    }
    bool LoggedError(const std::string& part) const {
        for (const auto& line : m_log.lines()) {
            if (line.type == engine::LogType::Error &&
                line.message.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
    LuaManager* m_manager = nullptr;
    lua_State* L = nullptr;
    std::shared_ptr<TestButton> m_button = std::make_shared<TestButton>();
};

TEST_F(DelegateFactoryTest, PropertiesAndArgumentsTakeScriptFunctionsNilAndDelegates) {
    Run("calls = {} function onClick() calls[#calls + 1] = 'click' end button.click = onClick");
    m_button->onClick();
    EXPECT_EQ(Eval("table.concat(calls, ',')"), "click");

    Run("button.click = nil");
    EXPECT_TRUE(luabind::IsEmptyDelegate(m_button->onClick)) << "nil installs the shared empty one";
    // An empty delegate can still be called and does nothing, so the host needs no null check; the
    // call count stays at 1.
    m_button->onClick();
    EXPECT_EQ(Eval("#calls"), "1");
    // rawequal bypasses any __eq, so this proves that scripts get the very same object and not
    // just an equal one.
    EXPECT_EQ(Eval("rawequal(button.click, DelegateFactory.CreateDelegate('Action', nil))"),
              "true");

    Run("button.click = DelegateFactory.CreateDelegate('Action', onClick) "
        "button:AddListener(function() calls[#calls + 1] = 'listener' end)");
    ASSERT_EQ(m_button->onClick.entries().size(), 2u);
    // Entries run in the order they were added. One click is in the list from before, so this call
    // makes it click,click,listener.
    m_button->onClick();
    EXPECT_EQ(Eval("table.concat(calls, ',')"), "click,click,listener");
    // A delegate read back from the host goes back to RemoveDelegate.
    Run("button.click = DelegateFactory.RemoveDelegate(button.click, onClick)");
    EXPECT_EQ(m_button->onClick.entries().size(), 1u);

    // A wrong type raises a Lua error; pcall catches it, and select(2, ...) picks the message out
    // of its results.
    EXPECT_THAT(Eval("select(2, pcall(function() button.click = 5 end))"),
                HasSubstr("Action expected, got number"));
    EXPECT_THAT(Eval("select(2, pcall(function() button.compare = button.click end))"),
                HasSubstr("Comparison<int> expected, got Action"));

    // The number is cut towards zero: 1.7 becomes 1 and -1.7 becomes -1, where rounding down would
    // give -2.
    Run("button.compare = function(a, b) return (a - b) * 1.7 end");
    EXPECT_EQ(m_button->onCompare(3, 2), 1);
    EXPECT_EQ(m_button->onCompare(2, 3), -1);
    Run("button.compare = nil");
    EXPECT_EQ(m_button->onCompare(3, 2), 0);
}

TEST_F(DelegateFactoryTest, OneFunctionTwiceSharesOneReferenceThatIsReleasedOnce) {
    Run("hits = 0 function f() hits = hits + 1 end "
        "d1 = DelegateFactory.CreateDelegate('Action', f) d2 = "
        "DelegateFactory.CreateDelegate('Action', f)");
    EXPECT_EQ(RegistryCount("f"), 1) << "one wrapper for both";
    EXPECT_EQ(Eval("d1 == d2"), "true");
    // Removing by function releases the wrapper itself, which d2 shares. d2 keeps its entry, but
    // calling it no longer reaches f, so hits stays 0.
    Run("rest = DelegateFactory.RemoveDelegate(d1, f)");
    EXPECT_EQ(Eval("rest"), "nil") << "nothing remains";
    EXPECT_EQ(RegistryCount("f"), 1) << "the slot is freed at the next frame";
    Run("d2()");
    EXPECT_EQ(Eval("hits"), "0") << "the shared wrapper calls nothing once released";
    // The second delegate's entry goes too, without a second release.
    Run("rest = DelegateFactory.RemoveDelegate(d2, f)");
    m_runtime->Tick();
    EXPECT_EQ(RegistryCount("f"), 0);
    // A slot released twice would be handed out twice.
    lua_pushboolean(L, 1);
    const int first = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushboolean(L, 1);
    const int second = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_NE(first, second);
    luaL_unref(L, LUA_REGISTRYINDEX, first);
    luaL_unref(L, LUA_REGISTRYINDEX, second);
    // The function given again gets a fresh wrapper that works.
    Run("d3 = DelegateFactory.CreateDelegate('Action', f) d3()");
    EXPECT_EQ(Eval("hits"), "1");
    EXPECT_EQ(Eval("d3 == d2"), "false");
}

TEST_F(DelegateFactoryTest, RemovingADelegateReleasesItsFunctionAndTable) {
    // A function created with a table holds two registry slots, one for each. obj then has two
    // entries, and removing by delegate instead of by function must leave just the added one.
    Run("t = {} function g(self) end dg = DelegateFactory.CreateDelegate('Action', g, t) "
        "obj = dg + function() end");
    EXPECT_EQ(RegistryCount("g"), 1);
    EXPECT_EQ(RegistryCount("t"), 1);
    Run("obj = DelegateFactory.RemoveDelegate(obj, dg)");
    EXPECT_EQ(Eval("#obj"), "1");
    // The script still holds dg as a global, so the slots are freed by the removal and not by
    // garbage collection.
    m_runtime->Tick();
    EXPECT_EQ(RegistryCount("g"), 0);
    EXPECT_EQ(RegistryCount("t"), 0);
}

TEST_F(DelegateFactoryTest, ADroppedDelegateReleasesItsFunctionOnTheMainThreadAtTheNextFrame) {
    Run("function f() end");
    {
        auto d =
            DelegateFactory::CreateDelegate<DelegateFactory::Action>(*m_manager->GetFunction("f"));
        EXPECT_EQ(RegistryCount("f"), 1);
    }
    EXPECT_EQ(RegistryCount("f"), 0) << "released at once on the main thread";

    // Held by pointer so that another thread can destroy it. A Lua state must not be used from two
    // threads at once, so that release is queued until the main thread ticks.
    auto d = std::make_unique<DelegateFactory::Action>(
        DelegateFactory::CreateDelegate<DelegateFactory::Action>(*m_manager->GetFunction("f")));
    std::thread([&d] { d.reset(); }).join();
    EXPECT_EQ(RegistryCount("f"), 1) << "another thread's release waits for the frame";
    m_runtime->Tick();
    EXPECT_EQ(RegistryCount("f"), 0);
}

TEST_F(DelegateFactoryTest, ResultsAreConvertedOrRefusedWithAScriptError) {
    struct Case {
        const char* body;
        int expected;
        bool logged;
    };
    // Numbers are cut towards zero and held to the int range, so 2 ^ 40 gives INT_MAX. The string
    // '3' is refused although Lua itself would convert it. A refused result or a script error
    // gives the host 0 and one logged error, not an exception.
    const Case cases[] = {
        {"return 1.7", 1, false}, {"return -1.7", -1, false}, {"return 2 ^ 40", INT_MAX, false},
        {"return '3'", 0, true},  {"return nil", 0, true},    {"error('boom')", 0, true},
    };
    for (const Case& c : cases) {
        m_log.Clear();
        Run(std::string("button.compare = function() ") + c.body + " end");
        EXPECT_EQ(m_button->onCompare(1, 2), c.expected) << c.body;
        EXPECT_EQ(m_log.Count(engine::LogType::Error), c.logged ? 1u : 0u) << c.body;
    }
    // The log is cleared for each case, so it now holds the last one alone; the boom case has to
    // stay at the end of the table.
    EXPECT_TRUE(LoggedError("boom"));
    EXPECT_TRUE(LoggedError("stack traceback")) << "with the script's stack trace";
    m_log.Clear();
    Run("p = DelegateFactory.CreateDelegate('Predicate<int>', function(i) return i end)");
    lua_getglobal(L, "p");
    // Copied out before the pop, so the stack is balanced and the delegate no longer depends on
    // it.
    const auto predicate = luabind::Get<DelegateFactory::PredicateInt>(L, -1);
    lua_pop(L, 1);
    // The script returns the number 1, which counts as true in Lua, but a predicate accepts just a
    // boolean, so the host gets false and an error is logged.
    EXPECT_FALSE(predicate(1));
    EXPECT_TRUE(LoggedError("delegate result: boolean expected, got number"));
    EXPECT_EQ(Eval("'still usable'"), "still usable");
}

TEST_F(DelegateFactoryTest, HostMadeDelegatesUseTheSameMapAndConvention) {
    Run("seen = {} t = { name = 't' } function f(...) seen = { ... } end");
    auto function = m_manager->GetFunction("f");
    auto table = m_manager->GetTable("t");
    auto withSelf =
        DelegateFactory::CreateDelegate<DelegateFactory::ActionInt>(*function, table.get());
    // The table goes in front of the delegate's own arguments, so f receives (t, 7): two values,
    // the name t and then 7, which reads as 2t7.
    withSelf(7);
    EXPECT_EQ(Eval("#seen .. seen[1].name .. seen[2]"), "2t7");
    Run("d = DelegateFactory.CreateDelegate('Action<int>', f, t)");
    lua_getglobal(L, "d");
    const auto fromScript = luabind::Get<DelegateFactory::ActionInt>(L, -1);
    lua_pop(L, 1);
    // Comparing the targets shows that host and script share one wrapper, not merely that both
    // calls reach f.
    EXPECT_EQ(fromScript.entries().front().target, withSelf.entries().front().target)
        << "one wrapper for (f, t) whoever asks";
}

TEST_F(DelegateFactoryTest, TypesRegisteredLaterWorkInTheRunningState) {
    EXPECT_TRUE(DelegateFactory::IsRegistered("Comparison<int>"));
    // Checked first, so that success below is known to come from the registration, made while the
    // Lua state is already running.
    EXPECT_FALSE(DelegateFactory::IsRegistered("Test.BytesCallback"));
    luabind::RegisterDelegateType<BytesCallback>("Test.BytesCallback");
    Run("got = nil cb = DelegateFactory.CreateDelegate('Test.BytesCallback', function(b) got = b "
        "end)");
    lua_getglobal(L, "cb");
    const auto callback = luabind::Get<BytesCallback>(L, -1);
    lua_pop(L, 1);
    // The zero byte in the middle is deliberate: a length of 3 with b at the end shows the string
    // is not cut at the first zero.
    callback({'a', 0, 'b'});
    EXPECT_EQ(Eval("#got .. got:sub(3)"), "3b") << "bytes arrive as one Lua string";
    EXPECT_THAT(DelegateFactory::dict(), testing::Contains("Test.BytesCallback"));
}

TEST_F(DelegateFactoryTest, ADelegateOutlivingItsStateDoesNothing) {
    Run("button.compare = function() return 5 end");
    EXPECT_EQ(m_button->onCompare(0, 0), 5);
    // Destroys the manager at once, without a tick. After this Run and Eval must not be used, as
    // both go through m_manager.
    engine::DestroyImmediate(m_manager->gameObject());
    EXPECT_EQ(m_button->onCompare(0, 0), 0);
    // Dropping the delegate now also drops its reference to the function, which has to work with
    // the manager already gone.
    m_button->onCompare = {};
}

}  // namespace
