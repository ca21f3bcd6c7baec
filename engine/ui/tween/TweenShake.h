#pragma once

#include <glm/glm.hpp>

#include "engine/ui/tween/Tweener.h"

namespace engine {

/// Shakes its node's local position around where it rested when the shake began: each
/// axis moves within ±amplitude, the swing shrinking to nothing by the end, and the node
/// is put back exactly at its rest position when the shake finishes.
class TweenShake : public Tweener {
    ENGINE_COMPONENT(TweenShake)

public:
    glm::vec3 amplitude{0.0f};
    /// Where the node rests; the shake's offsets are added to it.
    glm::vec3 origin{0.0f};

    /// Shakes object's node with that amplitude over duration seconds after delay seconds.
    /// A shake started while another runs keeps the first one's rest position, so shakes
    /// never drift the node.
    static TweenShake* Begin(GameObject* object, const glm::vec3& amplitude, float duration,
                             float delay, bool ignoreTimeScale);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

}  // namespace engine
