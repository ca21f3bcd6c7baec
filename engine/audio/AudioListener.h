#pragma once

#include "engine/scene/Component.h"

namespace engine {

/// Where the client hears from: the first enabled listener's node places and turns the
/// 3D sounds (none: the origin, facing +z). The master volume is the client's, listener
/// or not. Main thread.
class AudioListener : public Component {
    ENGINE_COMPONENT(AudioListener)

public:
    ~AudioListener() override;

    /// The master volume of every sound, 0 or more (1 when never set).
    static float volume();
    static void SetVolume(float volume);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
