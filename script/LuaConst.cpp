#include "script/LuaConst.h"

#include <fmt/format.h>

#include "engine/app/Application.h"

const LuaConst& LuaConst::Get() {
    static const LuaConst s_const = [] {
        LuaConst c;
        c.luaResDir = fmt::format("{}/{}/Lua", engine::Application::persistentDataPath(), c.osDir);
        c.zbsDir = c.luaResDir + "/mobdebug/";
        return c;
    }();
    return s_const;
}
