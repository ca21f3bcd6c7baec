/*
 * Keeps the random source in the current StateStore, created with a fixed seed.
 */
#include "world/EffectRandom.h"

#include "engine/core/StateStore.h"

namespace {

struct EffectRandomState {
    engine::ParticleRandom random{0x5EED5EEDu};
};

}  // namespace

engine::ParticleRandom& EffectRandom() {
    return engine::StateStore::Current().Get<EffectRandomState>().random;
}
