#pragma once

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Component.h"

namespace engine {

/// A sound player on a scene object. It plays on the game clock (unscaled frame time), so
/// a simulated clock plays it as fast as the frames go; where it is in its clip follows
/// from when it started, and the mixer renders exactly that. Main thread.
class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource)

public:
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    /// A new clip stops what plays.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return m_volume; }
    /// Clamped to [0, 1]; heard from the next mixed frame on.
    void SetVolume(float volume);
    bool loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    /// 0 is flat (2D), 1 is placed in the world (3D); clamped to [0, 1].
    float spatialBlend() const { return m_spatialBlend; }
    void SetSpatialBlend(float blend);
    /// World units: full level up to minDistance, fading linearly to silence at
    /// maxDistance and beyond.
    float minDistance() const { return m_minDistance; }
    void SetMinDistance(float distance);
    float maxDistance() const { return m_maxDistance; }
    void SetMaxDistance(float distance);

    /// Starts the clip from its beginning now (again if it plays). A disabled source, or
    /// one on an inactive object, is refused with a warning.
    void Play() { PlayDelayed(0.0f); }
    /// Starts it delaySeconds from now; it counts as playing during the delay.
    void PlayDelayed(float delaySeconds);
    void Stop();
    /// Playing, waiting out its delay, or looping; false once a one-shot clip has ended.
    bool isPlaying() const;
    /// Seconds into the clip now (0 while delayed or stopped).
    float time() const;

    /// The level of a 3D sound at distance from the listener, 0 to 1.
    static float Attenuation(float distance, float minDistance, float maxDistance);

    /// Game-clock seconds at which the clip's first sample sounds.
    double startTime() const { return m_startTime; }
    bool playRequested() const { return m_playing; }
    /// Counts the plays started on this source, so a holder can tell its play from a later one.
    uint64_t playSerial() const { return m_playSerial; }
    /// The mixer's note that a one-shot clip has played out (it drops the source itself).
    void MarkEnded() { m_playing = false; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnDisable() override { Stop(); }

private:
    std::shared_ptr<AudioClip> m_clip;
    float m_volume = 1.0f;
    bool m_loop = false;
    float m_spatialBlend = 0.0f;
    float m_minDistance = 1.0f;
    float m_maxDistance = 500.0f;
    bool m_playing = false;
    double m_startTime = 0.0;
    uint64_t m_playSerial = 0;
};

}  // namespace engine
