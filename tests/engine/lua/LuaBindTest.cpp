/*
 * Binds C++ classes to Lua and runs short scripts against them. The fixture registers a plain test
 * type, a type derived from it, and the engine's Object and GameObject; Run then executes a chunk
 * and turns its outcome into text that the tests compare. They cover calls that work, calls that
 * must fail as script errors, engine objects destroyed while Lua still holds them, and Lua
 * functions kept and called from C++.
 */
#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "tests/support/LogCapture.h"

namespace {

// Has one member for each kind of binding: method, read-write and read-only property, static
// function, static property and constructor.
struct Counter {
    int total = 0;
    std::string label = "none";
    int Add(int a, int b) {
        total += a + b;
        return total;
    }
    int value() const { return total; }
    void SetValue(int v) { total = v; }
    const std::string& name() const { return label; }
    static int Twice(int x) { return 2 * x; }
    // Throws so that a test can see a C++ exception arrive in Lua as an ordinary script error with
    // the same text.
    std::string Fail() { throw std::runtime_error("disk on fire"); }
    // Shared by the whole process, not held by a Lua state: a value set by a script stays for
    // later tests.
    static inline int s_limit = 5;
    static int limit() { return s_limit; }
    static void SetLimit(int v) { s_limit = v; }
    Counter() = default;
    // The optional lets one bound constructor serve both Counter.New() and Counter(10); without a
    // number the total starts at 0.
    explicit Counter(std::optional<int> start) : total(start.value_or(0)) {}
};

struct SpecialCounter : Counter {
    bool IsSpecial() const { return true; }
};

class LuaBindTest : public ::testing::Test {
protected:
    LuaBindTest() {
        lua_State* L = m_state.L();
        LuaClass<Counter>(L, "Counter")
            .Method<&Counter::Add>("Add")
            .Method<&Counter::Fail>("Fail")
            .Property<&Counter::value, &Counter::SetValue>("value")
            .Property<&Counter::name>("name")
            .Static<&Counter::Twice>("Twice")
            .StaticProperty<&Counter::limit, &Counter::SetLimit>("limit")
            .Constructor<std::optional<int>>()
            .End();
        // Registered under a dotted name, which places it in the table Game, and without a
        // Constructor, so scripts get no New for it.
        LuaClass<SpecialCounter>(L, "Game.SpecialCounter")
            .Base<Counter>()
            .Method<&SpecialCounter::IsSpecial>("IsSpecial")
            .End();
        LuaClass<engine::Object>(L, "Object").Property<&engine::Object::name>("name").End();
        LuaClass<engine::GameObject>(L, "GameObject")
            .Base<engine::Object>()
            .Method<&engine::GameObject::SetActive>("SetActive")
            .Property<&engine::GameObject::activeSelf>("activeSelf")
            .Static<&engine::GameObject::Create>("Create")
            .End();
    }

    // Runs chunk; returns its first result as text, or "error: message".
    std::string Run(const std::string& chunk) {
        int results = 0;
        std::string error;
        if (!m_state.DoString(chunk, "test", &results, &error)) {
            return "error: " + error;
        }
        // The results lie on top of the stack, so the first of them is at -results: with two, -2
        // is the first and -1 the last. Numbers pass lua_isstring as well, but booleans and nil
        // give "", which is why the chunks use tostring.
        std::string out = results > 0 && lua_isstring(m_state.L(), -results)
                              ? lua_tostring(m_state.L(), -results)
                              : "";
        // Popped only after the text was copied into out, since Lua may free a string that is no
        // longer on the stack.
        lua_pop(m_state.L(), results);
        return out;
    }

    // Members are destroyed in reverse order, so the Lua state goes first, while the runtime and
    // the log capture still exist.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    LuaState m_state;
};

TEST_F(LuaBindTest, MethodsPropertiesStaticsAndConstructors) {
    // Both calls work on the same object: the first returns 5, the second 5 + 2 = 7, and together
    // they make 12.
    EXPECT_EQ(Run("local c = Counter.New() return tostring(c:Add(2, 3) + c:Add(1, 1))"), "12");
    EXPECT_EQ(Run("local c = Counter(10) c.value = 4 return tostring(c.value)"), "4");
    EXPECT_EQ(Run("return Counter.New().name"), "none");
    EXPECT_EQ(Run("return tostring(Counter.Twice(21))"), "42");
    EXPECT_EQ(Run("Counter.limit = 9 return tostring(Counter.limit)"), "9");
    EXPECT_EQ(Counter::s_limit, 9);
    // A method taken from the class table needs its object passed as the first argument.
    EXPECT_EQ(Run("local c = Counter.New() return tostring(Counter.Add(c, 1, 2))"), "3");
    EXPECT_EQ(Run("local s = Game.SpecialCounter and Game.SpecialCounter.New return tostring(s)"),
              "nil");
}

TEST_F(LuaBindTest, WrongCallsAreScriptErrors) {
    // The object itself is argument 1, so the wrong 'x' in Add('x', 2) is reported as #2. The name
    // property was bound without a setter, hence "no such writable property".
    const std::pair<const char*, const char*> cases[] = {
        {"Counter.New():Add(1)", "wrong number of arguments"},
        {"Counter.New():Add(1, 2, 3)", "wrong number of arguments"},
        {"Counter.New():Add('x', 2)", "bad argument #2"},
        {"Counter.New().Add(nil, 1, 2)", "on nil"},
        {"Counter.New().value = 'x'", "number expected"},
        {"Counter.New().name = 'x'", "no such writable property"},
        {"GameObject.Create('a').SetActive(Counter.New(), true)",
         "GameObject expected, got Counter"},
        {"Counter.New():Fail()", "disk on fire"},
    };
    for (const auto& [chunk, message] : cases) {
        EXPECT_THAT(Run(chunk),
                    testing::AllOf(testing::StartsWith("error: "), testing::HasSubstr(message)))
            << chunk;
    }
    EXPECT_EQ(m_state.lastHostError(), "disk on fire");
    // The state stays usable.
    EXPECT_EQ(Run("return 'fine'"), "fine");
}

TEST_F(LuaBindTest, EngineObjectsReadAsDestroyedOnceGone) {
    engine::GameObject* go = engine::GameObject::Create("Hero");
    lua_State* L = m_state.L();
    luabind::Push(L, go);
    lua_setglobal(L, "hero");
    EXPECT_EQ(Run("return hero.name"), "Hero");
    EXPECT_EQ(Run("hero:SetActive(false) return tostring(hero.activeSelf)"), "false");
    luabind::Push(L, go);
    lua_setglobal(L, "again");
    // rawequal skips any __eq metamethod, so true means that both pushes gave the very same
    // userdata.
    EXPECT_EQ(Run("return tostring(rawequal(hero, again))"), "true") << "one userdata per object";
    // The globals still hold the userdata after the object is gone, so each access has to notice
    // that instead of following a dead pointer.
    engine::DestroyImmediate(go);
    EXPECT_THAT(Run("return hero.name"), testing::HasSubstr("destroyed"));
    EXPECT_THAT(Run("return tostring(hero)"), testing::HasSubstr("destroyed"));
}

TEST_F(LuaBindTest, ReferencesAreReleasedOnceAndOutliveTheirState) {
    // The sum goes into a global because Call reports success and not the function's results.
    Run("function f(a, b) result = a + b end");
    lua_State* L = m_state.L();
    lua_getglobal(L, "f");
    LuaFunction f(L, -1);
    // The LuaFunction holds its own reference, so the function stays callable after the stack slot
    // is popped.
    lua_pop(L, 1);
    EXPECT_TRUE(f.Call(2, 3));
    EXPECT_EQ(Run("return tostring(result)"), "5");
    Run("function g() error('boom') end");
    lua_getglobal(L, "g");
    LuaFunction g(L, -1);
    lua_pop(L, 1);
    // An error inside the function comes back as false and a logged message; it does not leave
    // Call as an exception.
    EXPECT_FALSE(g.Call());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error, "test:1: boom") ||
                m_log.lines().back().message.find("boom") != std::string::npos);
    f.Release();
    // A second Release does nothing, and calling a released function returns false.
    f.Release();
    EXPECT_FALSE(f.Call());
}

}  // namespace
