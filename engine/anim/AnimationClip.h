#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/FloatCurve.h"
#include "engine/archive/Asset.h"

namespace engine {

/// An event a clip raises when its state's normalized time passes `time` (0 to 1, once per
/// play of the clip).
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    int intParameter = 0;
    float floatParameter = 0.0f;
    std::string stringParameter;
    /// Filled when raised: the full path hash of the state that played the clip.
    int32_t stateHash = 0;
};

/// An animation clip as far as the host needs one: its length, whether it loops, its events
/// and the float curves it drives named properties with. Poses are not sampled. Stored in
/// bundles as JSON (docs/animation.md):
///     {"length": 1.2, "loop": false, "events": [{"time": 0.5, "function": "OnHit"}],
///      "curves": [{"property": "aniDisFactor", "keys": [[0, 1], [1, 2]]}]}
class AnimationClip : public Asset {
public:
    AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events,
                  std::vector<FloatCurve> curves = {});
    /// nullptr, with the reason in *error, for text that is not a clip.
    static std::shared_ptr<AnimationClip> Parse(std::string_view text, std::string name,
                                                std::string* error = nullptr);

    /// Seconds at speed 1; never negative.
    float length() const { return m_length; }
    bool isLooping() const { return m_loop; }
    /// Sorted by time.
    const std::vector<AnimationEvent>& events() const { return m_events; }
    /// Each key list sorted by time.
    const std::vector<FloatCurve>& curves() const { return m_curves; }

private:
    float m_length;
    bool m_loop;
    std::vector<AnimationEvent> m_events;
    std::vector<FloatCurve> m_curves;
};

}  // namespace engine
