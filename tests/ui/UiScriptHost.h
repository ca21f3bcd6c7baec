#pragma once

#include "engine/lua/EngineLua.h"

#include "bundles/BundlesLua.h"
#include "script/LuaManager.h"
#include "script/ScriptLua.h"
#include "startup/release/ReleaseLua.h"
#include "ui/UILua.h"
#include "util/UtilLua.h"

namespace windowtest {

/// The classes the UI's scripts see, as the client host composes them (without networking,
/// which these tests do not link).
inline void UseUiBinders() {
    LuaManager::SetBinders(
        {&BindEngine, &BindUtil, &BindRelease, &BindBundles, &BindScriptHost, &BindUi});
}

}  // namespace windowtest
