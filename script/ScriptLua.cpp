#include "script/ScriptLua.h"

#include "engine/lua/LuaClass.h"

#include "script/DelegateFactory.h"
#include "script/LuaFileLoader.h"
#include "script/LuaManager.h"

// DoFile, DoString, Call and CallArgs run in the calling script: their results, of every kind, go
// straight back to it, and a script error in them is a script error of the caller. The parts
// that hold C++ objects run under luabind::Protected; the rest holds nothing to destroy when
// a Lua error passes through.

namespace {

LuaManager* Instance() {
    return LuaManager::instance();
}

// The manager that a method is called on (argument 1).
int CheckManagerBody(lua_State* L) {
    if (luabind::Get<LuaManager*>(L, 1) == nullptr) {
        throw LuaScriptError("calling a method of LuaManager on nil (use ':' to call methods)");
    }
    return 0;
}
int CheckManager(lua_State* L) {
    return luabind::Protected(L, &CheckManagerBody);
}
void CallCheckManager(lua_State* L) {
    lua_pushcfunction(L, &CheckManager);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
}

// Pushes the text of the script file named by argument 1, found through the file loader.
int ReadScriptBody(lua_State* L) {
    const std::string_view name = luabind::Get<std::string_view>(L, 1);
    const std::optional<std::vector<uint8_t>> bytes = LuaFileLoader::Instance().ReadFile(name);
    if (!bytes) {
        throw LuaScriptError(fmt::format("cannot open {}", LuaFileLoader::FindFileError(name)));
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return 1;
}
int ReadScript(lua_State* L) {
    return luabind::Protected(L, &ReadScriptBody);
}

// manager:DoFile(name) -> the chunk's results
int DoFile(lua_State* L) {
    CallCheckManager(L);
    lua_settop(L, 2);
    lua_pushcfunction(L, &ReadScript);
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);  // 3: text
    lua_pushliteral(L, "@");
    lua_pushvalue(L, 2);
    lua_concat(L, 2);  // 4: chunk name
    size_t size = 0;
    const char* text = lua_tolstring(L, 3, &size);
    if (luaL_loadbuffer(L, text, size, lua_tostring(L, 4)) != 0) {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 4;
}

// manager:DoString(chunk [, chunkName]) -> the chunk's results
int DoString(lua_State* L) {
    CallCheckManager(L);
    size_t size = 0;
    const char* chunk = luaL_checklstring(L, 2, &size);
    const char* name = luaL_optstring(L, 3, "chunk");
    lua_settop(L, 3);
    if (luaL_loadbuffer(L, chunk, size, name) != 0) {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 3;
}

int LogMissingFunctionBody(lua_State* L) {
    engine::Log::Warning("Lua function {} not exists", luabind::Get<std::string_view>(L, 1));
    return 0;
}
int LogMissingFunction(lua_State* L) {
    return luabind::Protected(L, &LogMissingFunctionBody);
}

// Pushes the global function named by argument 2; with none, logs the miss, pushes nothing
// and answers false.
bool PushGlobalFunction(lua_State* L) {
    luaL_checkstring(L, 2);
    lua_pushvalue(L, 2);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, &LogMissingFunction);
    lua_pushvalue(L, 2);
    lua_call(L, 1, 0);
    return false;
}

// manager:CallArgs(name, ...) -> the function's results, or nil when there is none
int CallArgs(lua_State* L) {
    CallCheckManager(L);
    if (!PushGlobalFunction(L)) {
        lua_pushnil(L);
        return 1;
    }
    lua_replace(L, 2);
    lua_remove(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// manager:Call(name): the function with no arguments and no results; nothing when there is none
int Call(lua_State* L) {
    CallCheckManager(L);
    lua_settop(L, 2);
    if (PushGlobalFunction(L)) {
        lua_call(L, 0, 0);
    }
    return 0;
}

void GC(LuaManager& manager, std::optional<bool> systemGC) {
    DelegateFactory::Refresh();
    manager.GC(systemGC.value_or(false));
}
std::string Dump(LuaManager& manager) {
    return manager.Dump();
}
void Clear(LuaManager& manager) {
    manager.Clear();
}

}  // namespace

void BindScriptHost(lua_State* L) {
    LuaClass<LuaManager>(L, "LuaManager")
        .Base<engine::Behaviour>()
        .StaticProperty<&Instance>("instance")
        .Raw("DoFile", &DoFile)
        .Raw("DoString", &DoString)
        .Raw("CallArgs", &CallArgs)
        .Raw("Call", &Call)
        .Extension<&GC>("GC")
        .Extension<&Dump>("Dump")
        .Extension<&Clear>("Clear")
        .End();
    BindDelegateFactory(L);
}
