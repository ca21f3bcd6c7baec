#pragma once

#include "script/lua/LuaInclude.h"

/// Registers every script-visible host class that exists into L: the engine's (here), then
/// each subsystem's own binder (beside its classes, e.g. bundles/BundlesLua.cpp), then the
/// script host's.
void BindHostClasses(lua_State* L);
/// The engine classes: objects, scene objects, components, transforms, time, application,
/// screen and the log.
void BindEngine(lua_State* L);
