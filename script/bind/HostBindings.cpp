#include "script/bind/HostBindings.h"

#include "bundles/BundlesLua.h"
#include "script/bind/ScriptBind.h"
#include "startup/StartupLua.h"
#include "util/UtilLua.h"

void BindHostClasses(lua_State* L) {
    BindEngine(L);
    BindUtil(L);
    BindStartup(L);
    BindBundles(L);
    BindScriptHost(L);
}
