/*
 * Registers EncryptTool with a Lua state, exposing GenerateStringMD5 as a static function.
 */
#include "startup/StartupLua.h"

#include "script/lua/LuaClass.h"
#include "startup/EncryptTool.h"

void BindStartup(lua_State* L) {
    LuaClass<EncryptTool>(L, "EncryptTool")
        .Static<&EncryptTool::GenerateStringMD5>("GenerateStringMD5")
        .End();
}
