#pragma once

#include "engine/particles/ParticleRandom.h"

/// The effect components' random source, one per client and seeded the same on every run,
/// so a run's effects come out the same each time.
engine::ParticleRandom& EffectRandom();
