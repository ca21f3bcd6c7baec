/*
 * Keeps a sound's play state as a start time on the game clock instead of a moving position, and
 * works out from AudioState::Now() whether it still plays and how far in it is. PlayDelayed enters
 * the source into the client's AudioState list, and Stop or destruction takes it out. m_playing
 * guards that entry, so starting a playing source again does not list it twice.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Trace.h"
#include "engine/audio/AudioState.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// Replaces NaN and the infinities before clamping, since std::clamp would let NaN through; an
// infinite volume thus becomes 0, not 1.
float Finite(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(AudioSource, Component)

AudioSource::~AudioSource() {
    if (AudioState* state = StateStore::Current().Find<AudioState>()) {
        std::erase(state->sources, this);
    }
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again leaves its play undisturbed.
    if (clip != m_clip) {
        Stop();
        m_clip = std::move(clip);
    }
}

void AudioSource::SetVolume(float volume) {
    m_volume = std::clamp(Finite(volume, 0.0f), 0.0f, 1.0f);
}

void AudioSource::SetSpatialBlend(float blend) {
    m_spatialBlend = std::clamp(Finite(blend, 0.0f), 0.0f, 1.0f);
}

void AudioSource::SetMinDistance(float distance) {
    m_minDistance = std::max(0.0f, Finite(distance, 0.0f));
}

void AudioSource::SetMaxDistance(float distance) {
    m_maxDistance = std::max(0.0f, Finite(distance, 0.0f));
}

void AudioSource::PlayDelayed(float delaySeconds) {
    ENGINE_WARN_IF(!isActiveAndEnabled(), , "Can not play a disabled audio source");
    // A missing or empty clip also ends the earlier play and leaves the serial alone. So m_playing
    // implies a clip, which isPlaying and time rely on.
    if (m_clip == nullptr || m_clip->frames() == 0) {
        Stop();
        return;
    }
    m_startTime = AudioState::Now() + std::max(0.0f, Finite(delaySeconds, 0.0f));
    ++m_playSerial;
    if (Trace::enabled()) {
        // "at" is the game-clock second the first sample sounds: the mix's own time line.
        Trace::Write("sound", {{"clip", m_clip->name()},
                               {"object", gameObject()->name()},
                               {"at", m_startTime},
                               {"volume", m_volume},
                               {"spatial", m_spatialBlend},
                               {"loop", m_loop}});
    }
    if (!m_playing) {
        m_playing = true;
        AudioState::Current().sources.push_back(this);
    }
}

void AudioSource::Stop() {
    if (m_playing) {
        m_playing = false;
        std::erase(AudioState::Current().sources, this);
    }
}

bool AudioSource::isPlaying() const {
    if (!m_playing) {
        return false;
    }
    // A 2 s one-shot started at 12.5 plays until 14.5 by the clock, even if m_playing is still set
    // afterwards. A delay counts as playing because Now is still below the start.
    return m_loop || AudioState::Now() < m_startTime + m_clip->length();
}

float AudioSource::time() const {
    if (!isPlaying()) {
        return 0.0f;
    }
    const double elapsed = AudioState::Now() - m_startTime;
    if (elapsed <= 0.0) {
        return 0.0f;
    }
    const double length = m_clip->length();
    // 5 s into a looping 2 s clip gives 1 s.
    return static_cast<float>(m_loop ? std::fmod(elapsed, length) : std::min(elapsed, length));
}

float AudioSource::Attenuation(float distance, float minDistance, float maxDistance) {
    if (distance <= minDistance) {
        return 1.0f;
    }
    if (distance >= maxDistance) {
        return 0.0f;
    }
    // The distance lies strictly between the bounds here, so the divisor is positive: with bounds
    // 10 and 50, distance 20 gives 30 / 40 = 0.75.
    return (maxDistance - distance) / (maxDistance - minDistance);
}

void AudioSource::ReadFields(const TemplateReader& reader) {
    SetVolume(reader.GetFloat("volume", m_volume));
    m_loop = reader.GetBool("loop", m_loop);
    SetSpatialBlend(reader.GetFloat("spatialBlend", m_spatialBlend));
    SetMinDistance(reader.GetFloat("minDistance", m_minDistance));
    SetMaxDistance(reader.GetFloat("maxDistance", m_maxDistance));
}

void AudioSource::WriteFields(TemplateWriter& writer) const {
    writer.SetFloat("volume", m_volume);
    writer.SetBool("loop", m_loop);
    writer.SetFloat("spatialBlend", m_spatialBlend);
    writer.SetFloat("minDistance", m_minDistance);
    writer.SetFloat("maxDistance", m_maxDistance);
}

}  // namespace engine
