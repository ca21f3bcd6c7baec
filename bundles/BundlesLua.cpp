#include "bundles/BundlesLua.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "script/lua/LuaClass.h"

void BindBundles(lua_State* L) {
    LuaClass<AssetBundleLoadOperation>(L, "AssetBundleLoadOperation")
        .Method<&AssetBundleLoadOperation::isDone>("IsDone")
        .End();
}
