#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/particles/ParticleRandom.h"
#include "engine/scene/Component.h"

namespace engine {

/// One live particle, in the system's local space.
struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 1.0f;
    glm::vec4 color{1.0f};
};

/// A particle emitter, simulated every frame on the game clock (scaled frame time, or
/// unscaled with useUnscaledTime, times simulationSpeed) from a seeded random source.
/// Particles live in the system's local space and move with its node. Main thread.
///
/// A cycle lasts `duration` seconds after `startDelay`: `burstCount` particles at its start,
/// then `rateOverTime` a second while emission is enabled; a looping system starts the next
/// cycle, another stops emitting and stops once its last particle has died.
class ParticleSystem : public Component {
    ENGINE_COMPONENT(ParticleSystem)

public:
    /// A random value between two constants (equal for a constant).
    struct Range {
        float min = 0.0f;
        float max = 0.0f;
    };

    // Main settings. Seconds, world units, degrees.
    float duration = 5.0f;
    bool loop = true;
    float startDelay = 0.0f;
    Range startLifetime{5.0f, 5.0f};
    Range startSpeed{5.0f, 5.0f};
    Range startSize{1.0f, 1.0f};
    glm::vec4 startColor{1.0f};
    /// Multiplies the clock for this system.
    float simulationSpeed = 1.0f;
    /// Count unscaled frame time (particles go on while the game is paused).
    bool useUnscaledTime = false;
    /// Downward acceleration in units of 9.81 per second squared.
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    bool playOnAwake = true;
    // Emission.
    bool emissionEnabled = true;
    float rateOverTime = 10.0f;
    int burstCount = 0;
    // Shape: a cone about the local +z axis (180 emits in every direction) whose apex is a
    // sphere of this radius.
    float shapeAngle = 25.0f;
    float shapeRadius = 0.0f;
    /// 0 draws a seed from the client's sequence when the system first plays.
    uint32_t randomSeed = 0;

    /// Starts (or resumes) playing, also every system under this one when withChildren.
    /// A system already playing goes on.
    void Play(bool withChildren = true);
    /// Stops emitting; with clear, the particles go too. Those left live out their life.
    void Stop(bool withChildren = true, bool clear = false);
    /// Removes every particle.
    void Clear(bool withChildren = true);
    bool isPlaying() const { return m_playing; }
    /// Playing and within its cycles (before Stop, and before the end of a one-shot cycle).
    bool isEmitting() const { return m_playing && !m_stoppedEmitting; }
    /// Playing or holding particles, or (withChildren) any system under it is.
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& particles() const { return m_particles; }
    /// Seconds into the current cycle (after the delay).
    float time() const { return m_cycleTime; }

    /// Advances the system by seconds of its own clock (the frame does this itself).
    void Simulate(float seconds);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Update() override;

private:
    void Emit(int count);
    void Restart();

    std::vector<Particle> m_particles;
    ParticleRandom m_random;
    bool m_seeded = false;
    bool m_playing = false;
    bool m_stoppedEmitting = false;
    float m_delayLeft = 0.0f;
    float m_cycleTime = 0.0f;
    float m_emitCarry = 0.0f;
    bool m_burstDone = false;
};

}  // namespace engine
