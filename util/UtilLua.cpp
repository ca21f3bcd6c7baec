#include "util/UtilLua.h"

#include "script/lua/LuaClass.h"
#include "util/FileTool.h"
#include "util/WaitForSignal.h"

void BindUtil(lua_State* L) {
    LuaClass<WaitForSignal>(L, "WaitForSignal")
        .Property<&WaitForSignal::isDone>("isDone")
        .End();
}
