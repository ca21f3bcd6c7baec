#pragma once

#include <string>

/// The script runtime's configuration, fixed when the current client first uses it.
struct LuaConst {
    std::string osDir = "Android";
    std::string luaResDir;  ///< persistent data folder + "/" + osDir + "/Lua"
    std::string zbsDir;     ///< luaResDir + "/mobdebug/"
    bool openLuaCjson = true;
    bool openLuaSocket = true;
    bool openZbsDebugger = false;

    static const LuaConst& Get();
};
