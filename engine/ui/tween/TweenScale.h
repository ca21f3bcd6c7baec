#pragma once

#include <glm/glm.hpp>

#include "engine/ui/tween/Tweener.h"

namespace engine {

/// Tweens its node's local scale from `from` to `to`.
class TweenScale : public Tweener {
    ENGINE_COMPONENT(TweenScale)

public:
    glm::vec3 from{1.0f};
    glm::vec3 to{1.0f};

    glm::vec3 value() const;
    void SetValue(const glm::vec3& scale);

    /// From the current scale to `scale` over duration seconds (see Tweener::Begin).
    static TweenScale* Begin(GameObject* object, float duration, const glm::vec3& scale);

    void SetStartToCurrentValue() override { from = value(); }
    void SetEndToCurrentValue() override { to = value(); }
    void SetCurrentValueToStart() override { SetValue(from); }
    void SetCurrentValueToEnd() override { SetValue(to); }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

}  // namespace engine
