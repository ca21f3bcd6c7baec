#pragma once

#include <memory>

#include <glm/vec2.hpp>

#include "engine/core/Handle.h"

namespace engine {
class Outline;
class RectTransform;
class Shadow;
class Text;
}  // namespace engine

/// One text in flight on a floating-text canvas: where and when it started, how it moves,
/// fades and scales. The manager owns it and moves it every frame. Main thread.
class FloatText {
public:
    engine::Handle<engine::Text> label;
    engine::Handle<engine::RectTransform> rectTrans;
    /// On the owning canvas.
    glm::vec2 vStartPos{0.0f};
    /// Real time since start-up; moved back when a newer text of its group pushes it up.
    float fStartTime = 0.0f;
    /// Per second of eased time; the y part is subtracted.
    glm::vec2 vSpeed{0.0f};
    float fFadeInTime = 0.0f;
    float fFixedTime = 0.0f;
    float fFadeOutTime = 0.0f;
    /// Texts of one non-zero group stack instead of overlapping.
    int sameGroup = 0;
    float scaleLevel = 1.0f;
    int xEaseType = -1;
    int yEaseType = -1;
    int sEaseType = -1;

    float allTime() const { return fFadeInTime + fFixedTime + fFadeOutTime; }

    /// The label's own shadow (not an outline), added on first use.
    engine::Shadow* shadow();
    engine::Outline* outline();
    bool shadowEnable();
    void SetShadowEnable(bool enable);
    bool outlineEnable();
    void SetOutlineEnable(bool enable);

    /// The label's object still exists.
    bool alive() const;

private:
    engine::Handle<engine::Shadow> _shadow;
    engine::Handle<engine::Outline> _outline;
};

/// A pooled floating text is alive while its label's object is.
inline bool ObjectPoolAlive(const std::shared_ptr<FloatText>& text) {
    return text != nullptr && text->alive();
}
