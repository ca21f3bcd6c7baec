// The binding layer against the hand-written Lua C API code it stands for: a host call of a
// script function through a delegate, a script call of a bound method, and a bound property
// read, and a bound method that hands a host object back. The script loops run 1000 calls per
// iteration; items are calls.

#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"

#include "script/DelegateFactory.h"

namespace {

// Loop writes this count into the script text and RunLoop multiplies the iterations by it, so both
// must use the same constant. A thousand calls per run also spread the cost of the one lua_pcall
// that enters the loop.
constexpr int kCallsPerLoop = 1000;

struct BenchCounter {
    double total = 0;
    // Returns the running total, not a + b: from zero, repeated Add(1, 2) gives 3, 6, 9. Both the
    // bound and the raw path run this same body.
    double Add(double a, double b) { return total += a + b; }
    double value() const { return total; }
};

// The raw baseline: a userdata holding the pointer, its metatable's __index a plain table
// with a plain C function, and for the property a plain C __index function.
int RawAdd(lua_State* L) {
    // The userdata block holds a pointer to the counter, hence the double pointer. Slot 1 is the
    // object the colon call passes; its type is not checked, so the function must be called on
    // such a userdata.
    auto* counter = *static_cast<BenchCounter**>(lua_touserdata(L, 1));
    const double a = luaL_checknumber(L, 2);
    const double b = luaL_checknumber(L, 3);
    lua_pushnumber(L, counter->Add(a, b));
    return 1;
}
int RawIndex(lua_State* L) {
    // Lua calls this with the userdata and the key on each field read, because a userdata has no
    // fields of its own to look in first.
    auto* counter = *static_cast<BenchCounter**>(lua_touserdata(L, 1));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, counter->value());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// Polymorphic, so pushing one looks up its most derived registered class.
struct BenchNode {
    virtual ~BenchNode() = default;
    // Returns the pointer the script already holds, so the benchmark hands back the same object on
    // each call.
    BenchNode* Self() { return this; }
};

// The raw baseline of handing an object back: the one userdata of the pointer, from a cache
// table in the registry.
char s_rawCacheKey;
int RawSelf(lua_State* L) {
    void* node = *static_cast<BenchNode**>(lua_touserdata(L, 1));
    // The address of s_rawCacheKey is the registry key, which cannot clash with a string key; the
    // char's value is never read. The second lookup finds the userdata by the node's address. Only
    // the top value is returned, so the cache table left below it needs no pop.
    lua_pushlightuserdata(L, &s_rawCacheKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, node);
    lua_rawget(L, -2);
    return 1;
}

// Holds one Lua state with the bound and the raw objects side by side as globals. The raw userdata
// store the addresses of members, so the fixture must stay in place for as long as scripts can use
// them.
class ScriptFixture {
public:
    ScriptFixture() {
        L = m_state.L();
        LuaClass<BenchCounter>(L, "BenchCounter")
            .Method<&BenchCounter::Add>("Add")
            .Property<&BenchCounter::value>("value")
            .End();
        luabind::Push(L, &m_bound);
        lua_setglobal(L, "bound");
        // The class is registered before the object is pushed, since the push looks it up.
        LuaClass<BenchNode>(L, "BenchNode").Method<&BenchNode::Self>("Self").End();
        luabind::Push(L, &m_node);
        lua_setglobal(L, "node");

        *static_cast<BenchCounter**>(lua_newuserdata(L, sizeof(BenchCounter*))) = &m_raw;
        // The outer table becomes the metatable and the inner one its __index. Each setfield pops
        // the value it stores: Add goes into the inner table, the inner table into the outer one,
        // and setmetatable then leaves just the userdata for setglobal.
        lua_newtable(L);
        lua_newtable(L);
        lua_pushcfunction(L, &RawAdd);
        lua_setfield(L, -2, "Add");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "rawMethods");

        *static_cast<BenchCounter**>(lua_newuserdata(L, sizeof(BenchCounter*))) = &m_raw;
        // One table is enough here, because __index is a function and not a table of methods.
        lua_newtable(L);
        lua_pushcfunction(L, &RawIndex);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "rawProperty");

        *static_cast<BenchNode**>(lua_newuserdata(L, sizeof(BenchNode*))) = &m_rawNode;
        lua_newtable(L);
        lua_newtable(L);
        lua_pushcfunction(L, &RawSelf);
        lua_setfield(L, -2, "Self");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        // Builds the cache that RawSelf reads. With the userdata, the registry key, the cache
        // table and the node's address on the stack, index -4 is the userdata. The first rawset
        // stores it under that address, the second files the cache in the registry, and the
        // userdata is left on top to become the global.
        lua_pushlightuserdata(L, &s_rawCacheKey);
        lua_newtable(L);
        lua_pushlightuserdata(L, &m_rawNode);
        lua_pushvalue(L, -4);
        lua_rawset(L, -3);
        lua_rawset(L, LUA_REGISTRYINDEX);
        lua_setglobal(L, "rawNode");

        int results = 0;
        std::string error;
        // A global, so that both delegate benchmarks can fetch the same function by name.
        m_state.DoString("function add(a, b) return a + b end", "bench", &results, &error);
    }

    /// A function running body kCallsPerLoop times, referenced in the registry.
    int Loop(const std::string& body) {
        // The body must be Lua statements that update s. For "s = s + bound.value" the chunk is
        // "return function() local s = 0 for i = 1, 1000 do s = s + bound.value end return s end".
        // Compiling happens here, outside the timed loop.
        const std::string chunk = "return function() local s = 0 for i = 1, " +
                                  std::to_string(kCallsPerLoop) + " do " + body +
                                  " end return s end";
        int results = 0;
        std::string error;
        if (!m_state.DoString(chunk, "loop", &results, &error) || results != 1) {
            // RunLoop needs no check for this value: the registry holds nil under LUA_NOREF, so
            // its lua_pcall fails and the benchmark is reported as skipped with an error.
            return LUA_NOREF;
        }
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    void RunLoop(benchmark::State& state, int loop) {
        for (auto _ : state) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
            if (lua_pcall(L, 0, 1, 0) != 0) {
                // The message is a string on the Lua stack, so it has to be passed on before
                // lua_settop clears it.
                state.SkipWithError(lua_tostring(L, -1));
                lua_settop(L, 0);
                return;
            }
            benchmark::DoNotOptimize(lua_tonumber(L, -1));
            // Empties the whole stack, not just the result, so a caller must not keep values on it
            // across RunLoop.
            lua_settop(L, 0);
        }
        state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
    }

    LuaState m_state;
    lua_State* L = nullptr;
    BenchCounter m_bound;
    BenchCounter m_raw;
    BenchNode m_node;
    BenchNode m_rawNode;
};

ScriptFixture& Fixture() {
    // Built on first use and never deleted, so the benchmarks share one state and the addresses
    // held by the userdata stay valid until the process ends.
    static auto* s_fixture = new ScriptFixture();
    return *s_fixture;
}

void DelegateBasePcall(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    lua_State* L = f.L;
    lua_getglobal(L, "add");
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    int a = 0;
    for (auto _ : state) {
        // The traceback handler lands at top + 1, which is the index lua_pcall is given. From an
        // empty stack the handler is at 1, the function at 2 and the arguments at 3 and 4.
        const int top = lua_gettop(L);
        f.m_state.PushTraceback();
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_pushnumber(L, a);
        lua_pushnumber(L, 2);
        int result = 0;
        if (lua_pcall(L, 2, 1, top + 1) == 0 && lua_type(L, -1) == LUA_TNUMBER) {
            result = static_cast<int>(lua_tonumber(L, -1));
        }
        // Drops the handler along with the result or the error message, so the stack does not grow
        // from one iteration to the next.
        lua_settop(L, top);
        benchmark::DoNotOptimize(result);
        // Each call's argument depends on the last result, and the mask keeps it small: 0, 2, 4
        // and so on up to 65534, whose sum 65536 wraps to 0. DelegateCall feeds its calls the same
        // sequence.
        a = result & 0xffff;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, function);
    state.SetItemsProcessed(state.iterations());
}

void DelegateCall(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    lua_State* L = f.L;
    lua_getglobal(L, "add");
    const auto add = luabind::Get<DelegateFactory::ComparisonInt>(L, -1);
    lua_pop(L, 1);
    int a = 0;
    for (auto _ : state) {
        const int result = add(a, 2);
        benchmark::DoNotOptimize(result);
        a = result & 0xffff;
    }
    state.SetItemsProcessed(state.iterations());
}

void MethodBaseRaw(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    // The raw and bound loops differ only in the global they name, so the loop, the global lookup
    // and the addition cost the same in both.
    f.RunLoop(state, f.Loop("s = s + rawMethods:Add(1, 2)"));
}
void MethodBound(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    f.RunLoop(state, f.Loop("s = s + bound:Add(1, 2)"));
}
void PropertyBaseRaw(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    f.RunLoop(state, f.Loop("s = s + rawProperty.value"));
}
void PropertyBound(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    f.RunLoop(state, f.Loop("s = s + bound.value"));
}

void PushBaseRaw(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    // The returned object goes into a local and s merely counts, so the figure covers handing the
    // object back without any use of it.
    f.RunLoop(state, f.Loop("local o = rawNode:Self() s = s + 1"));
}
void PushBound(benchmark::State& state) {
    ScriptFixture& f = Fixture();
    f.RunLoop(state, f.Loop("local o = node:Self() s = s + 1"));
}

}  // namespace

BENCHMARK(DelegateBasePcall)->Name("delegate_call.base_lua_pcall");
BENCHMARK(DelegateCall)->Name("delegate_call.delegate");
BENCHMARK(MethodBaseRaw)->Name("method_call.base_raw_cfunction");
BENCHMARK(MethodBound)->Name("method_call.bound_method");
BENCHMARK(PropertyBaseRaw)->Name("property_read.base_raw_index");
BENCHMARK(PropertyBound)->Name("property_read.bound_property");
BENCHMARK(PushBaseRaw)->Name("object_return.base_raw_cached_userdata");
BENCHMARK(PushBound)->Name("object_return.bound_method");
