#pragma once

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/ScrollRect.h"

/// A hint (an arrow) at one edge of a scroll view that shows while there is more to see
/// that way: between the view's ends and not at the end it points to. It blinks unless
/// told not to.
class ScrollRectEdge : public engine::Behaviour {
    ENGINE_COMPONENT(ScrollRectEdge)

public:
    enum class Direction { eLeft = 0, eRight = 1, eUp = 2, eDown = 3 };

    /// A scroll view among the parents when unset.
    engine::Handle<engine::ScrollRect> m_ScrollRect;
    Direction direction = Direction::eRight;
    bool autoHide = true;
    bool blink = true;

    bool isEdge() const { return m_isEdge; }
    /// The scroll view moved to that normalised position.
    void OnScroll(glm::vec2 position);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool m_isEdge = false;
    int m_listener = -1;
};
