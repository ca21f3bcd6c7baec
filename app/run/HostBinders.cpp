/*
 * Gathers the functions that make the host's C++ classes visible to Lua scripts into one list.
 */
#include "app/run/HostBinders.h"

#include "engine/lua/EngineLua.h"
#include "engine/lua/EngineRenderLua.h"
#include "engine/lua/MediaLua.h"

#include "bundles/BundlesLua.h"
#include "net/NetLua.h"
#include "platform/PlatformLua.h"
#include "render/RenderLua.h"
#include "script/ScriptLua.h"
#include "startup/release/ReleaseLua.h"
#include "ui/UILua.h"
#include "util/UtilLua.h"
#include "world/EffectsLua.h"
#include "world/WorldLua.h"

std::vector<LuaManager::Binder> HostBinders() {
    // Keep the order, with lower libraries ahead of those built on them; a new library's binder
    // has to be added here.
    return {&BindEngine,  &BindEngineRender, &BindMedia,      &BindUtil, &BindRelease,
            &BindBundles, &BindNet,          &BindScriptHost, &BindUi,   &BindRender,
            &BindWorld,   &BindEffects,      &BindPlatform};
}
