#include "script/bind/HostBindings.h"

#include "bundles/BundlesLua.h"
#include "net/NetLua.h"
#include "script/DelegateFactory.h"
#include "script/bind/ScriptBind.h"
#include "startup/StartupLua.h"
#include "util/UtilLua.h"

void BindHostClasses(lua_State* L) {
    // First, so delegate types carry their names in every binder's messages.
    DelegateFactory::Init();
    BindEngine(L);
    BindUtil(L);
    BindStartup(L);
    BindBundles(L);
    BindNet(L);
    BindScriptHost(L);
}
