/*
 * Hosts the Lua runtime as a component and drives it from the engine's frame callbacks. Awake
 * builds the state, opens the libraries, runs the binders, then starts the base script, whose
 * returned table supplies the three functions that Update, LateUpdate and FixedUpdate call through
 * Tick. Native code runs chunks or calls global script functions by name, with plain values copied
 * in and out. Binders and the motion handler live in per-client settings outside the component, so
 * they can be set before it exists. Script errors are reported and turned into an empty or false
 * result.
 */
#include "script/LuaManager.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/lua/EngineLua.h"
#include "engine/lua/LuaCall.h"
#include "engine/lua/LuaStackGuard.h"

#include "script/BaseScript.h"
#include "script/DelegateFactory.h"
#include "script/LuaConst.h"
#include "script/LuaFileLoader.h"
#include "script/ScriptLua.h"
#include "script/lualib/LuaPb.h"
#include "script/lualib/LuaStruct.h"
#include "script/lualib/QuickLZ.h"

ENGINE_DEFINE_COMPONENT(LuaManager, engine::Behaviour)

namespace {

// The last host error that a script error names as its cause, as a suffix of the report.
std::string CauseSuffix(const std::string& cause) {
    return cause.empty() ? std::string() : fmt::format("\ncaused by: {}", cause);
}

// What the client hands its script host before it starts.
struct LuaManagerSettings {
    // Unset and empty differ: unset makes Awake use its own two binders, while an empty list runs
    // none at all.
    std::optional<std::vector<LuaManager::Binder>> binders;
    LuaManager::MotionBaseHandler motionBase;
};

LuaManagerSettings& Settings() {
    return engine::StateStore::Current().Get<LuaManagerSettings>();
}

LuaManager::MotionBaseHandler& MotionBase() {
    return Settings().motionBase;
}

// The type is tested before any conversion, because lua_tolstring would turn a number on the stack
// into a string in place. Nil and an absent index leave the Value at its default.
LuaManager::Value ToValue(lua_State* L, int index) {
    LuaManager::Value v;
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            break;
        case LUA_TBOOLEAN:
            v.kind = LuaManager::Value::Kind::Boolean;
            v.boolean = lua_toboolean(L, index) != 0;
            break;
        case LUA_TNUMBER:
            v.kind = LuaManager::Value::Kind::Number;
            v.number = lua_tonumber(L, index);
            break;
        case LUA_TSTRING: {
            size_t size = 0;
            // The length is taken along, so text with zero bytes inside arrives whole.
            const char* s = lua_tolstring(L, index, &size);
            v.kind = LuaManager::Value::Kind::String;
            v.text.assign(s, size);
            break;
        }
        default:
            // Tables, functions and host objects are not carried over; only the name of their type
            // is kept.
            v.kind = LuaManager::Value::Kind::Other;
            v.text = luaL_typename(L, index);
            break;
    }
    return v;
}

void PushValue(lua_State* L, const LuaManager::Value& v) {
    switch (v.kind) {
        case LuaManager::Value::Kind::Boolean:
            lua_pushboolean(L, v.boolean ? 1 : 0);
            break;
        case LuaManager::Value::Kind::Number:
            lua_pushnumber(L, v.number);
            break;
        case LuaManager::Value::Kind::String:
            lua_pushlstring(L, v.text.data(), v.text.size());
            break;
        // The Other kind lands here too, so a table that came back from one call reaches the next
        // as nil.
        default:
            lua_pushnil(L);
            break;
    }
}

LuaManager::Values PopValues(lua_State* L, int count) {
    LuaManager::Values values;
    // With 5 values on the stack and count 2, first is 4, so slots 4 and 5 are read in the order
    // Lua returned them and then popped.
    const int first = lua_gettop(L) - count + 1;
    for (int i = 0; i < count; ++i) {
        values.push_back(ToValue(L, first + i));
    }
    lua_pop(L, count);
    return values;
}

// Toward zero, then the low 32 bits: a hash written unsigned (0xF0000000) is the same hash
// as its signed form. NaN and the infinities give 0.
int32_t TruncateToInt32(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    constexpr double kTwo32 = 4294967296.0;
    // The value is brought into the unsigned range before the cast, since casting a double that
    // does not fit the integer type is undefined in C++. 0xF0000000 is 4026531840 and comes out as
    // -268435456; -1.5 is cut to -1, wraps to 4294967295 and comes out as -1.
    double wrapped = std::fmod(std::trunc(value), kTwo32);
    if (wrapped < 0.0) {
        wrapped += kTwo32;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

// "SetMotionBase"(nameHash, priority, exitTime, faceExitTime, rePlayGroup, fallbackIdle)
void SetMotionBaseGlobal(double nameHash, double priority, double exitTime, double faceExitTime,
                         double rePlayGroup, bool fallbackIdle) {
    // Without a handler the script's call does nothing and raises no error. The handler is looked
    // up at each call, so one set later takes effect at once.
    if (MotionBase()) {
        MotionBase()(TruncateToInt32(nameHash), TruncateToInt32(priority),
                     static_cast<float>(exitTime), static_cast<float>(faceExitTime),
                     TruncateToInt32(rePlayGroup), fallbackIdle);
    }
}

void QuitGlobal() {
    engine::Application::Quit(0);
}

// true for nil and for a host object that has been destroyed.
int IsNullGlobal(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    // A value with no host box, or a box whose id is 0, counts as not null. Only an id that the
    // object database no longer finds gives true.
    const LuaHostBox* box = luabind::ToBox(L, 1);
    lua_pushboolean(
        L, box != nullptr && box->id != 0 && engine::ObjectDB::Find(box->id) == nullptr ? 1 : 0);
    return 1;
}

int HostLog(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    engine::Log::Write(engine::LogType::Info, std::string(text, size));
    return 0;
}

// Errors the base script caught (an event handler, a coroutine) are script errors too.
int HostLogError(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    LuaState::ReportScriptError(std::string(text, size));
    return 0;
}

int OpenSocketCore(lua_State* L) {
    return luaopen_socket_core(L);
}

int OpenMimeCore(lua_State* L) {
    return luaopen_mime_core(L);
}

// Only records the opener in package.preload; the library itself is opened when a script first
// requires that name.
void RegisterPreload(lua_State* L, const char* name, lua_CFunction opener) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, opener);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

}  // namespace

void LuaManager::SetMotionBaseHandler(MotionBaseHandler handler) {
    MotionBase() = std::move(handler);
}

// Replaces the whole list, including the default engine and script host binders, so a caller that
// still wants those must name them. Awake reads the list once, so a later change does not reach a
// runtime that is already up.
void LuaManager::SetBinders(std::vector<Binder> binders) {
    Settings().binders = std::move(binders);
}

void LuaManager::Awake() {
    MonoSingleton<LuaManager>::Awake();
    m_lua = std::make_unique<LuaState>();
    OpenLibs();
    // Drops what OpenLibs leaves behind, such as the table of loaded modules it pushes for cjson,
    // so the binders start with an empty stack.
    lua_settop(m_lua->L(), 0);
    // First, so delegate types carry their names in every binder's messages.
    DelegateFactory::Init();
    static constexpr Binder kOwn[] = {&BindEngine, &BindScriptHost};
    const auto& binders = Settings().binders;
    for (Binder binder :
         binders ? std::span<const Binder>(*binders) : std::span<const Binder>(kOwn)) {
        binder(m_lua->L());
    }
    RegisterGlobals();
    LuaFileLoader::Instance().Install(m_lua->L());
    // Comes last so that the base script runs with the bindings, the globals and the searcher in
    // place. If it fails, the runtime stays up, but the tick functions remain unset and Tick
    // returns at once.
    StartBase();
}

void LuaManager::OpenLibs() {
    lua_State* L = m_lua->L();
    const LuaConst& config = LuaConst::Get();
    // These openers are called for their effect on the state and their results are dropped;
    // QuickLZ's result is kept below as a global.
    for (lua_CFunction opener : {&luaopen_pb, &luaopen_struct, &luaopen_lpeg}) {
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 0);
    }
    lua_pushcfunction(L, &luaopen_quicklz);
    lua_call(L, 0, 1);
    lua_setglobal(L, "QuickLZ");
    if (config.openLuaCjson) {
        // This registry table is package.loaded, so require("cjson") and require("cjson.safe")
        // find the modules there without asking a searcher.
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_pushcfunction(L, &luaopen_cjson);
        lua_call(L, 0, 1);
        lua_setfield(L, -2, "cjson");
        lua_pushcfunction(L, &luaopen_cjson_safe);
        lua_call(L, 0, 1);
        lua_setfield(L, -2, "cjson.safe");
    }
    if (config.openLuaSocket) {
        RegisterPreload(L, "socket.core", &OpenSocketCore);
        RegisterPreload(L, "mime.core", &OpenMimeCore);
    }
    if (config.openZbsDebugger) {
        OpenDebugger("localhost");
    }
}

void LuaManager::OpenDebugger(const std::string& ip) {
    const LuaConst& config = LuaConst::Get();
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as no folder, and
    // the debugger stays off with a warning.
    if (!std::filesystem::is_directory(config.zbsDir, ec)) {
        engine::Log::Warning("ZeroBraneStudio not install or LuaConst.zbsDir not right");
        return;
    }
    lua_State* L = m_lua->L();
    // The debugger needs sockets even when scripts are not offered them. With the setting on,
    // OpenLibs has already registered both names.
    if (!config.openLuaSocket) {
        RegisterPreload(L, "socket.core", &OpenSocketCore);
        RegisterPreload(L, "mime.core", &OpenMimeCore);
    }
    if (!config.zbsDir.empty()) {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "path");
        // Lua puts the module name in place of "?", with dots as folder separators. The folder
        // goes at the end, so a module found earlier on the path wins.
        const std::string path = std::string(lua_tostring(L, -1)) + ";" + config.zbsDir + "?.lua";
        lua_pop(L, 1);
        lua_pushstring(L, path.c_str());
        lua_setfield(L, -2, "path");
        lua_pop(L, 1);
    }
    const std::string address = ip.empty() ? "localhost" : ip;
    // The address is passed as a value, never spliced into code.
    lua_pushstring(L, address.c_str());
    lua_setglobal(L, "DebugServerIp");
    DoString("print('open zerobrane debugger:' .. DebugServerIp)", "LuaDebugTool");
}

void LuaManager::RegisterGlobals() {
    lua_State* L = m_lua->L();
    // The thunks turn Lua arguments into the C++ parameters of a plain function. IsNull is
    // registered directly because it takes a value of any type and reads the stack itself.
    lua_pushcfunction(L, &luabind::FunctionThunk<&SetMotionBaseGlobal>::Call);
    lua_setglobal(L, "SetMotionBase");
    lua_pushcfunction(L, &luabind::FunctionThunk<&QuitGlobal>::Call);
    lua_setglobal(L, "Quit");
    lua_pushcfunction(L, &IsNullGlobal);
    lua_setglobal(L, "IsNull");
}

bool LuaManager::StartBase() {
    lua_State* L = m_lua->L();
    // The returns below leave values on the stack and rely on this guard to remove them.
    LuaStackGuard guard(L);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(kBaseScriptBytecode),
                        kBaseScriptBytecodeSize, "=base") != 0) {
        engine::Log::Error("base script: {}", lua_tostring(L, -1));
        return false;
    }
    // The compiled chunk lies below this table, which becomes its one argument: the base script
    // gets its two log functions this way and not as globals.
    lua_newtable(L);
    lua_pushcfunction(L, &HostLog);
    lua_setfield(L, -2, "Log");
    lua_pushcfunction(L, &HostLogError);
    lua_setfield(L, -2, "LogError");
    std::string error;
    if (!m_lua->PCall(1, 1, &error)) {
        engine::Log::Error("base script: {}", error);
        return false;
    }
    // The script's result table is at -1 now. Each fetched function stays on the stack and pushes
    // the table one lower, hence -2 and -3 for the next two.
    lua_getfield(L, -1, "Update");
    m_update = LuaFunction(L, -1);
    lua_getfield(L, -2, "LateUpdate");
    m_lateUpdate = LuaFunction(L, -1);
    lua_getfield(L, -3, "FixedUpdate");
    m_fixedUpdate = LuaFunction(L, -1);
    return true;
}

bool LuaManager::Tick(const LuaFunction& entry, const char* what, int nargs, double a, double b) {
    // The entry is invalid when the base script did not start and after OnDestroy has released it.
    if (!m_lua || !entry.isValid()) {
        return false;
    }
    lua_State* L = m_lua->L();
    LuaStackGuard guard(L);
    entry.ref().Push(L);
    // nargs says how many of a and b are real: the after-frame tick passes none, the physics tick
    // passes a, the frame tick passes both. The same number goes to PCall, so pushes and count
    // must agree.
    if (nargs > 0) {
        lua_pushnumber(L, a);
    }
    if (nargs > 1) {
        lua_pushnumber(L, b);
    }
    std::string error;
    if (m_lua->PCall(nargs, 1, &error)) {
        return true;
    }
    // The script error ends this tick's host work; the next frame ticks again.
    const std::string& cause = m_lua->lastHostError();
    LuaState::ReportScriptError(fmt::format("{} tick: {}{}", what, error, CauseSuffix(cause)));
    return false;
}

void LuaManager::Update() {
    // Deferred releases wait for a frame tick that succeeds; after a script error they stay queued
    // for a later frame.
    if (Tick(m_update, "frame", 2, engine::Time::deltaTime(), engine::Time::unscaledDeltaTime())) {
        m_lua->RunDeferredRelease();
    }
}

void LuaManager::LateUpdate() {
    Tick(m_lateUpdate, "after-frame", 0);
}

void LuaManager::FixedUpdate() {
    Tick(m_fixedUpdate, "physics", 1, engine::Time::fixedDeltaTime());
}

void LuaManager::OnApplicationPause(bool paused) {
    // Both names are looked up as global functions on each call, so a script that does not define
    // one gets a logged warning and nothing else happens.
    Call(paused ? "OnApplicationPause" : "OnApplicationActive");
}

void LuaManager::OnDestroy() {
    MonoSingleton<LuaManager>::OnDestroy();
    // These functions hold references into the Lua state, so they are released while it still
    // exists.
    m_update.Release();
    m_lateUpdate.Release();
    m_fixedUpdate.Release();
    m_lua.reset();
}

bool LuaManager::IsValid() {
    LuaManager* manager = existing();
    // Can be asked at any time: no manager, one being destroyed and one without a runtime all give
    // false.
    return manager != nullptr && !manager->isDestroying() && manager->m_lua != nullptr;
}

std::optional<LuaManager::Values> LuaManager::DoString(std::string_view chunk,
                                                       const std::string& chunkName) {
    if (!m_lua) {
        return std::nullopt;
    }
    int results = 0;
    std::string error;
    if (!m_lua->DoString(chunk, chunkName, &results, &error)) {
        const std::string& cause = m_lua->lastHostError();
        LuaState::ReportScriptError(fmt::format("{}{}", error, CauseSuffix(cause)));
        return std::nullopt;
    }
    // Success always gives a list, though an empty one when the chunk returns nothing;
    // std::nullopt means that there is no runtime or that the chunk failed.
    return PopValues(m_lua->L(), results);
}

std::optional<LuaManager::Values> LuaManager::DoFile(std::string_view name) {
    if (!m_lua) {
        return std::nullopt;
    }
    // Reads and runs the file on each call, whereas require runs a module once and keeps its
    // result.
    std::optional<std::vector<uint8_t>> bytes = LuaFileLoader::Instance().ReadFile(name);
    if (!bytes) {
        engine::Log::Error("cannot open {}", LuaFileLoader::FindFileError(name));
        return std::nullopt;
    }
    return DoString(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                    fmt::format("@{}", name));
}

void LuaManager::Call(std::string_view name) {
    // GetFunction has already logged a warning when this is null. Values the function returns are
    // not handed back; CallArgs does that.
    if (auto function = GetFunction(name)) {
        function->Call();
    }
}

std::optional<LuaManager::Values> LuaManager::CallArgs(std::string_view name, const Values& args) {
    std::unique_ptr<LuaFunction> function = GetFunction(name);
    if (!function) {
        return std::nullopt;
    }
    lua_State* L = m_lua->L();
    // PCall consumes the function and its arguments, so whatever lies above this mark afterwards
    // is the results: a top of 3 before and 5 after means two values.
    const int top = lua_gettop(L);
    function->ref().Push(L);
    for (const Value& v : args) {
        PushValue(L, v);
    }
    std::string error;
    if (!m_lua->PCall(static_cast<int>(args.size()), LUA_MULTRET, &error)) {
        LuaFunction::ReportError(*m_lua, error);
        // No stack guard is used in this method, so the failure path restores the height itself.
        lua_settop(L, top);
        return std::nullopt;
    }
    return PopValues(L, lua_gettop(L) - top);
}

std::unique_ptr<LuaTable> LuaManager::GetTable(std::string_view name) {
    if (!m_lua) {
        return nullptr;
    }
    lua_State* L = m_lua->L();
    LuaStackGuard guard(L);
    // The copy supplies the terminating zero that a string_view does not promise. The name is one
    // global's name and not a path: "a.b" looks for a global literally called that.
    lua_getglobal(L, std::string(name).c_str());
    if (!lua_istable(L, -1)) {
        engine::Log::Warning("Lua table {} not exists", name);
        return nullptr;
    }
    return std::make_unique<LuaTable>(L, -1);
}

std::unique_ptr<LuaFunction> LuaManager::GetFunction(std::string_view name) {
    if (!m_lua) {
        return nullptr;
    }
    lua_State* L = m_lua->L();
    LuaStackGuard guard(L);
    lua_getglobal(L, std::string(name).c_str());
    // Only real functions pass; a table made callable through __call is refused with the same
    // warning.
    if (!lua_isfunction(L, -1)) {
        engine::Log::Warning("Lua function {} not exists", name);
        return nullptr;
    }
    return std::make_unique<LuaFunction>(L, -1);
}

void LuaManager::GC(bool systemGC) {
    if (!m_lua) {
        return;
    }
    // Wrappers and destroyed objects are dropped before the full collection, so what they let go
    // of can be collected in the same pass.
    DelegateFactory::Refresh();
    luabind::DropDestroyedObjects(m_lua->L());
    if (systemGC) {
        lua_gc(m_lua->L(), LUA_GCCOLLECT, 0);
    }
}

std::string LuaManager::Dump() {
    return m_lua ? luabind::DumpObjects(m_lua->L()) : std::string();
}

void LuaManager::LogErrorTrace(const std::string& msg) {
    std::string text = msg;
    if (IsValid()) {
        LuaState& state = *existing()->m_lua;
        lua_State* L = state.L();
        // The traceback function sits at top, with the message and a level pushed above it. With
        // top at 4, the call replaces slots 4 to 6 with its results, and lua_settop(3) then
        // removes them all, whether it succeeded or not.
        state.PushTraceback();
        const int top = lua_gettop(L);
        lua_pushlstring(L, msg.data(), msg.size());
        lua_pushnumber(L, 1);
        // If the traceback call fails or gives no string, text keeps the plain message, so
        // something is logged in every case.
        if (lua_pcall(L, 2, LUA_MULTRET, 0) == 0 && lua_isstring(L, -1)) {
            text = lua_tostring(L, -1);
        }
        lua_settop(L, top - 1);
    }
    engine::Log::Error("{}", text);
}
