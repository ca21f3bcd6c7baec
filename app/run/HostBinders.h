#pragma once

#include <vector>

#include "script/LuaManager.h"

/// Every script-visible class of the host, one binder per library from the bottom up: the
/// one list that every client's script host is given before it starts.
std::vector<LuaManager::Binder> HostBinders();
