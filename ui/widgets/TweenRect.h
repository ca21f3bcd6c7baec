#pragma once

#include <glm/glm.hpp>

#include "engine/ui/RectTransform.h"
#include "engine/ui/tween/Tweener.h"

/// Tweens its UI node's size from `from` to `to` (anchors and pivot kept).
class TweenRect : public engine::Tweener {
    ENGINE_COMPONENT(TweenRect)

public:
    glm::vec2 from{0.0f};
    glm::vec2 to{0.0f};

    const glm::vec2& value() const { return mValue; }
    /// Stores size and gives the node that size.
    void SetValue(const glm::vec2& size);

    /// Starts the tween on node's object with the size at `from` at once; a duration of 0
    /// or less sets `to` at once. nullptr for no node.
    static TweenRect* Begin(engine::RectTransform* node, const glm::vec2& from, const glm::vec2& to,
                            float duration, float delay);

    void SetStartToCurrentValue() override { from = mValue; }
    void SetEndToCurrentValue() override { to = mValue; }
    void SetCurrentValueToStart() override { SetValue(from); }
    void SetCurrentValueToEnd() override { SetValue(to); }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnUpdate(float factor, bool isFinished) override;

private:
    glm::vec2 mValue{0.0f};
};
