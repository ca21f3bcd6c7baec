#pragma once

#include "startup/sequence/StartupStatus.h"

/// What Main keeps for its client between the steps of the start-up and after it.
struct MainState {
    bool s_isScriptReady = false;
    /// The code of the last error box that showed one; 0 while none did.
    int s_lastBoxCode = 0;
    StartupStatus s_status;

    /// The current client's.
    static MainState& Current();
};
