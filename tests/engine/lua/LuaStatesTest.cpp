// Each Lua state keeps its own class records and delegate wrappers: closing one never touches
// another's, whether both run on one thread or on two at once.

#include <barrier>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/Delegate.h"
#include "engine/loop/Runtime.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"

#include "tests/support/LogCapture.h"

namespace {

struct Gauge {
    virtual ~Gauge() = default;
    int level = 0;
    int Raise(int by) { return level += by; }
    Gauge* Self() { return this; }
};
struct TankGauge : Gauge {
    int capacity() const { return 100; }
};

using Notify = engine::Delegate<int(int)>;

void BindGauges(lua_State* L) {
    LuaClass<engine::Object>(L, "Object").Property<&engine::Object::name>("name").End();
    LuaClass<engine::GameObject>(L, "GameObject")
        .Base<engine::Object>()
        .Static<&engine::GameObject::Create>("Create")
        .End();
    LuaClass<Gauge>(L, "Gauge").Method<&Gauge::Raise>("Raise").Method<&Gauge::Self>("Self").End();
    LuaClass<TankGauge>(L, "Game.TankGauge")
        .Base<Gauge>()
        .Property<&TankGauge::capacity>("capacity")
        .End();
    luabind::RegisterDelegateType<Notify>("Test.Notify");
}

// Runs chunk; its first result as text, or "error: message".
std::string RunChunk(LuaState& state, const std::string& chunk) {
    int results = 0;
    std::string error;
    if (!state.DoString(chunk, "test", &results, &error)) {
        return "error: " + error;
    }
    lua_State* L = state.L();
    std::string out = results > 0 && lua_isstring(L, -results) ? lua_tostring(L, -results) : "";
    lua_pop(L, results);
    return out;
}

// A state with the classes bound and a tank gauge pushed (through its base) as "tank".
std::unique_ptr<LuaState> BoundState(TankGauge& tank) {
    auto state = std::make_unique<LuaState>();
    BindGauges(state->L());
    luabind::Push(state->L(), static_cast<Gauge*>(&tank));
    lua_setglobal(state->L(), "tank");
    return state;
}

// What a script sees of its classes: a method, a property of the most derived class through
// a base pointer, an engine object, a delegate made of a script function.
std::string UseClasses(LuaState& state) {
    return RunChunk(state, R"(
        local go = GameObject.Create("probe")
        return tostring(tank:Raise(2)) .. " " .. tostring(tank.capacity) .. " " ..
               tostring(tank:Self() == tank) .. " " .. go.name)");
}

class LuaStatesTest : public ::testing::Test {
protected:
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(LuaStatesTest, ClosingOneStateLeavesAnotherOpenOneWorking) {
    TankGauge firstTank;
    TankGauge secondTank;
    auto first = BoundState(firstTank);
    auto second = BoundState(secondTank);
    lua_State* L = second->L();
    RunChunk(*second, "function twice(x) return 2 * x end");
    lua_getglobal(L, "twice");
    const Notify twice = luabind::Get<Notify>(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(UseClasses(*second), "2 100 true probe");

    first.reset();
    EXPECT_EQ(UseClasses(*second), "4 100 true probe");
    EXPECT_EQ(twice(21), 42);
    luabind::Push(L, twice);
    lua_setglobal(L, "notify");
    EXPECT_EQ(RunChunk(*second, "return tostring(notify(5))"), "10");
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(LuaStatesTest, AStateMadeAfterAnotherKnowsOnlyWhatItRegistered) {
    TankGauge tank;
    BoundState(tank).reset();
    LuaState later;
    EXPECT_EQ(RunChunk(later, "return tostring(GameObject)"), "nil");
    EXPECT_THROW(luabind::Push(later.L(), static_cast<Gauge*>(&tank)), LuaScriptError);
    EXPECT_EQ(lua_gettop(later.L()), 0);
    BindGauges(later.L());
    luabind::Push(later.L(), static_cast<Gauge*>(&tank));
    lua_setglobal(later.L(), "tank");
    EXPECT_EQ(UseClasses(later), "2 100 true probe");
}

// Two clients, each with its own runtime and Lua state, on two threads at once; one closes
// its state while the other still runs scripts.
TEST(LuaStatesOnThreads, EachThreadsStateKeepsItsClassesWhileTheOtherCloses) {
    testsupport::LogCapture quiet;
    std::barrier<> sync(2);
    std::string seen[2][2];
    const auto client = [&](int index) {
        engine::Runtime runtime;
        TankGauge tank;
        sync.arrive_and_wait();  // both bind at once: class descriptions fill together
        auto state = BoundState(tank);
        seen[index][0] = UseClasses(*state);
        sync.arrive_and_wait();
        if (index == 0) {
            state.reset();
        }
        sync.arrive_and_wait();  // the first has closed its state
        if (index == 1) {
            seen[index][1] = UseClasses(*state);
        }
        sync.arrive_and_wait();
    };
    std::thread a(client, 0);
    std::thread b(client, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0][0], "2 100 true probe");
    EXPECT_EQ(seen[1][0], "2 100 true probe");
    EXPECT_EQ(seen[1][1], "4 100 true probe");
    EXPECT_EQ(LuaClassOf<TankGauge>().name(), "Game.TankGauge");
    EXPECT_EQ(LuaClassOf<TankGauge>().base(), &LuaClassOf<Gauge>());
}

// A reference released on another thread waits for its state's next deferred release, and
// one released after its state closed does nothing.
TEST_F(LuaStatesTest, ReferencesReleasedElsewhereWaitForTheirState) {
    LuaState state;
    lua_State* L = state.L();
    lua_newtable(L);
    auto table = std::make_unique<LuaTable>(L, -1);
    lua_pop(L, 1);
    const int ref = table->ref().ref();
    std::thread other([&] { table.reset(); });
    other.join();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_TRUE(lua_istable(L, -1)) << "still referenced until the deferred release";
    lua_pop(L, 1);
    state.RunDeferredRelease();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_istable(L, -1));
    lua_pop(L, 1);

    auto closed = std::make_unique<LuaState>();
    lua_newtable(closed->L());
    LuaTable orphan(closed->L(), -1);
    closed.reset();
    EXPECT_FALSE(orphan.isValid());
    std::thread late([&] { orphan.Release(); });
    late.join();
}

}  // namespace
