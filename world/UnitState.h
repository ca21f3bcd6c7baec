#pragma once

#include <random>

#include "engine/core/Handle.h"

class Unit;

/// The unit class's client-wide settings and its shared anchor. Internal to the unit files.
struct UnitClassState {
    int navCollisionType = 2;
    float navCollisionScale = 0.2f;
    engine::Handle<Unit> emptyUnit;
    /// Where a follower that fell far behind reappears.
    std::mt19937 random{0x756e};

    static UnitClassState& Get();
};
