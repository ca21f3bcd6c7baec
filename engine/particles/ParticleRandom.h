#pragma once

#include <cstdint>

namespace engine {

/// A small seeded random source (PCG32), so that a particle system draws the same
/// particles on every run from the same seed.
class ParticleRandom {
public:
    explicit ParticleRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) {
        m_state = 0;
        Next();
        m_state += seed;
        Next();
    }
    uint32_t Next() {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ull + 1442695040888963407ull;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    /// Uniform in [0, 1).
    float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    /// Uniform in [min, max).
    float Range(float min, float max) { return min + (max - min) * Value(); }

private:
    uint64_t m_state = 0;
};

}  // namespace engine
