/*
 * Makes LuaManager visible to scripts as a class. Its methods forward to the manager, apart from
 * DoString, which loads and runs the chunk on the caller's own Lua stack.
 */
#include "script/bind/ScriptBind.h"

#include "script/LuaManager.h"
#include "script/lua/LuaClass.h"

namespace {

LuaManager* Instance() {
    return LuaManager::instance();
}
int DoStringScript(lua_State* L) {
    // Results go straight back to the calling script, values of every kind included.
    size_t size = 0;
    const char* chunk = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, "chunk");
    // Measured before the chunk is pushed. lua_call removes the chunk, so what lies above top is
    // its results: top 1 and three results give 4 - 1 = 3.
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, chunk, size, name) != 0) {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - top;
}
void Call(LuaManager& manager, std::string_view name) {
    manager.Call(name);
}
void GC(LuaManager& manager, std::optional<bool> systemGC) {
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
        .Raw("DoString",
             [](lua_State* S) {
                 // Moves the text and the chunk name down to indexes 1 and 2, where DoStringScript
                 // reads them.
                 lua_remove(S, 1);  // the manager
                 return DoStringScript(S);
             })
        .Extension<&Call>("Call")
        .Extension<&GC>("GC")
        .Extension<&Dump>("Dump")
        .Extension<&Clear>("Clear")
        .End();
}
