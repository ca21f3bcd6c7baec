#pragma once

#include <random>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Light.h"

class Unit;
class UnitTrigger;

/// The unit class's client-wide settings and its shared anchor. Internal to the unit files.
struct UnitClassState {
    int navCollisionType = 2;
    float navCollisionScale = 0.2f;
    engine::Handle<Unit> emptyUnit;
    /// Where a follower that fell far behind reappears.
    std::mt19937 random{0x756e};

    /// The light of the real-time shadows (looked up again once it is gone).
    engine::Handle<engine::Light> realLight;
    bool realShadow = true;
    bool realShadowPlayer = true;
    /// The blob template was missing once: said once, not every frame.
    bool shadowTemplateMissing = false;
    /// The live trigger volumes, told when a unit goes.
    std::vector<engine::Handle<UnitTrigger>> triggers;

    static UnitClassState& Get();
};
