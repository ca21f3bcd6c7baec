/*
 * Emits, ages and moves particles using a random source held by each system. Play arms a cycle
 * through Restart, Update turns frame time into the system's own seconds, and Simulate does the
 * work: it ages what lives, uses up the start delay, then emits the burst and the steady rate
 * through Emit. m_playing and m_stoppedEmitting together give the state: emitting, playing on
 * while the last particles die out, or stopped.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// Seeds for systems that ask for none: a sequence of the client's own, so a run draws the
// same particles every time.
struct ParticleSeeds {
    uint32_t next = 0x9E3779B9u;
};

// Steps a linear congruential sequence kept in the client's state. A result of 0 is handed out as
// 1, because a randomSeed of 0 means that no seed was chosen.
uint32_t NextSeed() {
    ParticleSeeds& seeds = StateStore::Current().Get<ParticleSeeds>();
    seeds.next = seeds.next * 1664525u + 1013904223u;
    return seeds.next != 0 ? seeds.next : 1;
}

template <typename F>
void ForSystems(ParticleSystem& root, bool withChildren, F&& apply) {
    if (!withChildren) {
        apply(root);
        return;
    }
    // The systems are gathered first and changed afterwards, so apply doesn't run during the walk
    // over the hierarchy.
    std::vector<ParticleSystem*> systems;
    root.gameObject()->GetComponentsInChildren(systems, true);
    for (ParticleSystem* system : systems) {
        apply(*system);
    }
}

// Accepts a pair or a single number: [2, 4] gives min 2 and max 4, while 3 gives 3 for both.
// Without the key the fallback is kept whole, both ends included.
ParticleSystem::Range ReadRange(const TemplateReader& reader, std::string_view key,
                                ParticleSystem::Range fallback) {
    const auto& fields = reader.fields();
    const auto it = fields.find(std::string(key));
    if (it != fields.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() &&
        (*it)[1].is_number()) {
        return {(*it)[0].get<float>(), (*it)[1].get<float>()};
    }
    const float value = reader.GetFloat(key, fallback.min);
    return reader.Has(key) ? ParticleSystem::Range{value, value} : fallback;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(ParticleSystem, Component)

void ParticleSystem::Awake() {
    if (playOnAwake) {
        // Children are left out, so one with playOnAwake off isn't started by its parent.
        Play(false);
    }
}

void ParticleSystem::Update() {
    const float dt = useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    // A simulationSpeed of 0 freezes the system, since Simulate ignores a step that isn't
    // positive.
    Simulate(dt * simulationSpeed);
}

void ParticleSystem::Restart() {
    // Seeding happens once in the system's life. Later restarts carry on the same random sequence,
    // so a replay looks different from the first run, and changing randomSeed after the first play
    // has no effect.
    if (!m_seeded) {
        m_random.Seed(randomSeed != 0 ? randomSeed : NextSeed());
        m_seeded = true;
    }
    // Live particles are not touched here, so a restart lets them finish beside the new ones.
    m_delayLeft = std::max(0.0f, startDelay);
    m_cycleTime = 0.0f;
    m_emitCarry = 0.0f;
    m_burstDone = false;
    m_stoppedEmitting = false;
}

void ParticleSystem::Play(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& system) {
        if (!system.m_playing) {
            system.Restart();
            // A system that is playing but has stopped emitting gets a fresh cycle, delay and
            // burst included; one still emitting is left as it is.
            system.m_playing = true;
        } else if (system.m_stoppedEmitting) {
            system.Restart();
        }
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForSystems(*this, withChildren, [clear](ParticleSystem& system) {
        system.m_stoppedEmitting = true;
        if (clear) {
            system.m_particles.clear();
        }
        // With particles left, m_playing stays true and Simulate clears it once the last one has
        // died. With none left there is nothing to wait for.
        if (system.m_particles.empty()) {
            system.m_playing = false;
        }
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& system) { system.m_particles.clear(); });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    // The system's own state is checked first, which saves the walk over the children when it
    // already answers the question.
    if (m_playing || !m_particles.empty()) {
        return true;
    }
    if (!withChildren) {
        return false;
    }
    std::vector<ParticleSystem*> systems;
    gameObject()->GetComponentsInChildren(systems, true);
    return std::any_of(systems.begin(), systems.end(), [](const ParticleSystem* system) {
        return system->m_playing || !system->m_particles.empty();
    });
}

void ParticleSystem::Emit(int count) {
    // Emission is cut to the room under maxParticles and the excess is dropped, not saved for
    // later. With 998 of 1000 alive, a count of 5 emits 2. A negative count emits nothing.
    const int room = std::max(0, maxParticles - static_cast<int>(m_particles.size()));
    count = std::min(count, room);
    const float spread = std::clamp(shapeAngle, 0.0f, 180.0f) * std::numbers::pi_v<float> / 180.0f;
    // The order of the random draws is part of the result: cone angle, turn about the axis,
    // distance, speed, lifetime, size. Adding or swapping a draw changes the particles that a
    // given seed produces.
    for (int i = 0; i < count; ++i) {
        // A direction in the cone: uniform over the cap's area.
        const float cosTheta = 1.0f - m_random.Value() * (1.0f - std::cos(spread));
        // The max keeps a rounding error from putting a negative number under the root.
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        const float phi = m_random.Value() * 2.0f * std::numbers::pi_v<float>;
        const glm::vec3 direction(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
        Particle p;
        // The start point lies along the flight direction, between the origin and shapeRadius, so
        // particles move straight outwards.
        p.position = direction * (shapeRadius * m_random.Value());
        p.velocity = direction * m_random.Range(startSpeed.min, startSpeed.max);
        // The floor keeps the lifetime above zero even for zero or negative settings.
        p.lifetime = std::max(1e-4f, m_random.Range(startLifetime.min, startLifetime.max));
        p.size = m_random.Range(startSize.min, startSize.max);
        p.color = startColor;
        m_particles.push_back(p);
    }
}

void ParticleSystem::Simulate(float seconds) {
    // Written as a negated test so that NaN is refused along with zero and negative steps.
    if (!(seconds > 0.0f)) {
        return;
    }
    // Age and move what lives; the dead leave (order is not kept).
    const glm::vec3 gravity(0.0f, -9.81f * gravityModifier * seconds, 0.0f);
    // The last particle is moved into a dead one's place and i stays put, because the moved
    // particle has not been aged yet in this step.
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.age += seconds;
        if (p.age >= p.lifetime) {
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        // Velocity changes before position, so the move already includes this step's gravity.
        p.velocity += gravity;
        p.position += p.velocity * seconds;
        ++i;
    }
    if (!m_playing) {
        return;
    }
    float step = seconds;
    if (m_delayLeft > 0.0f) {
        // Time left over from the delay still goes to emission: a step of 0.5 with 0.2 of delay
        // left emits for 0.3.
        const float used = std::min(m_delayLeft, step);
        m_delayLeft -= used;
        step -= used;
    }
    if (!m_stoppedEmitting && m_delayLeft <= 0.0f) {
        if (!m_burstDone) {
            // Marked done even while emission is disabled, so enabling it in mid-cycle doesn't
            // fire a late burst.
            m_burstDone = true;
            if (emissionEnabled) {
                Emit(burstCount);
            }
        }
        // Emission up to the end of the cycle; a looping system starts the next one.
        while (step > 0.0f && !m_stoppedEmitting) {
            // Each pass runs at most to the end of the cycle, so a long step can cover several.
            // With duration 5, a cycle time of 4.5 and a step of 1, the first pass takes 0.5 and
            // the next cycle gets the other 0.5.
            const float cycleLeft = std::max(0.0f, duration - m_cycleTime);
            const float now = std::min(step, cycleLeft);
            if (emissionEnabled) {
                // The fraction of a particle is carried over, so low rates still emit at short
                // steps. A rate of 10 over 0.25 seconds gives 2.5: two are emitted and 0.5 waits.
                m_emitCarry += rateOverTime * now;
                const int count = static_cast<int>(m_emitCarry);
                m_emitCarry -= count;
                Emit(count);
            }
            m_cycleTime += now;
            step -= now;
            if (m_cycleTime >= duration) {
                // A duration of zero or less ends emission even when looping, because such a cycle
                // uses up no time and the loop would not finish.
                if (!loop || duration <= 0.0f) {
                    m_stoppedEmitting = true;
                } else {
                    m_cycleTime = 0.0f;
                    if (emissionEnabled) {
                        Emit(burstCount);
                    }
                }
            }
        }
    }
    if (m_stoppedEmitting && m_particles.empty()) {
        m_playing = false;
    }
}

// The current value is the fallback for every field, so keys absent from the template keep their
// defaults.
void ParticleSystem::ReadFields(const TemplateReader& reader) {
    duration = reader.GetFloat("duration", duration);
    loop = reader.GetBool("loop", loop);
    startDelay = reader.GetFloat("startDelay", startDelay);
    startLifetime = ReadRange(reader, "startLifetime", startLifetime);
    startSpeed = ReadRange(reader, "startSpeed", startSpeed);
    startSize = ReadRange(reader, "startSize", startSize);
    startColor = reader.GetVec4("startColor", startColor);
    simulationSpeed = reader.GetFloat("simulationSpeed", simulationSpeed);
    useUnscaledTime = reader.GetBool("useUnscaledTime", useUnscaledTime);
    gravityModifier = reader.GetFloat("gravityModifier", gravityModifier);
    maxParticles = reader.GetInt("maxParticles", maxParticles);
    playOnAwake = reader.GetBool("playOnAwake", playOnAwake);
    emissionEnabled = reader.GetBool("emissionEnabled", emissionEnabled);
    rateOverTime = reader.GetFloat("rateOverTime", rateOverTime);
    burstCount = reader.GetInt("burstCount", burstCount);
    shapeAngle = reader.GetFloat("shapeAngle", shapeAngle);
    shapeRadius = reader.GetFloat("shapeRadius", shapeRadius);
    // The seed passes through a signed int both ways: 4294967295 is written as -1 and reads back
    // as the same seed.
    randomSeed = static_cast<uint32_t>(reader.GetInt("randomSeed", static_cast<int>(randomSeed)));
}

void ParticleSystem::WriteFields(TemplateWriter& writer) const {
    // Both ends are written even when they are equal, so a constant given as one number is saved
    // as a pair.
    const auto range = [&writer](std::string_view key, Range r) {
        writer.SetVec2(key, {r.min, r.max});
    };
    writer.SetFloat("duration", duration);
    writer.SetBool("loop", loop);
    writer.SetFloat("startDelay", startDelay);
    range("startLifetime", startLifetime);
    range("startSpeed", startSpeed);
    range("startSize", startSize);
    writer.SetVec4("startColor", startColor);
    writer.SetFloat("simulationSpeed", simulationSpeed);
    writer.SetBool("useUnscaledTime", useUnscaledTime);
    writer.SetFloat("gravityModifier", gravityModifier);
    writer.SetInt("maxParticles", maxParticles);
    writer.SetBool("playOnAwake", playOnAwake);
    writer.SetBool("emissionEnabled", emissionEnabled);
    writer.SetFloat("rateOverTime", rateOverTime);
    writer.SetInt("burstCount", burstCount);
    writer.SetFloat("shapeAngle", shapeAngle);
    writer.SetFloat("shapeRadius", shapeRadius);
    writer.SetInt("randomSeed", static_cast<int>(randomSeed));
}

}  // namespace engine
