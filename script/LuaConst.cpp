#include "script/LuaConst.h"

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"

namespace {

// The folders follow the client's persistent data folder, so each client has its own record.
struct ClientLuaConst {
    LuaConst value = [] {
        LuaConst c;
        c.luaResDir = fmt::format("{}/{}/Lua", engine::Application::persistentDataPath(), c.osDir);
        c.zbsDir = c.luaResDir + "/mobdebug/";
        return c;
    }();
};

}  // namespace

const LuaConst& LuaConst::Get() {
    return engine::StateStore::Current().Get<ClientLuaConst>().value;
}
