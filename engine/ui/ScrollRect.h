#pragma once

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Scrollbar;

/// Scrolls a content rectangle inside a viewport (its own rectangle when none is set) by
/// dragging. The content is expected to be a child of the viewport. Elastic movement
/// lets the content be pulled past its edges (with resistance) and springs it back;
/// clamped movement stops it at the edges; unrestricted does neither. Released with
/// inertia, it keeps moving and slows by decelerationRate per second. Positions are
/// normalized 0 to 1 per axis (0: left or bottom edge shown; beyond 0 to 1 while pulled
/// past an edge). onValueChanged fires at the end of a frame in which the content, the
/// viewport or the content's size changed. Scroll bars follow, and dragging them scrolls.
/// Times are real (unscaled) seconds.
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
    ENGINE_COMPONENT(ScrollRect)

public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    RectTransform* content() const { return m_content.Get(); }
    void SetContent(RectTransform* content) { m_content = content; }
    RectTransform* viewport() const { return m_viewport.Get(); }
    void SetViewport(RectTransform* viewport) { m_viewport = viewport; }
    bool horizontal() const { return m_horizontal; }
    void SetHorizontal(bool value) { m_horizontal = value; }
    bool vertical() const { return m_vertical; }
    void SetVertical(bool value) { m_vertical = value; }
    MovementType movementType() const { return m_movementType; }
    void SetMovementType(MovementType type) { m_movementType = type; }
    /// Seconds the elastic spring takes, roughly.
    float elasticity() const { return m_elasticity; }
    void SetElasticity(float value) { m_elasticity = value; }
    bool inertia() const { return m_inertia; }
    void SetInertia(bool value) { m_inertia = value; }
    /// The share of speed kept after one second.
    float decelerationRate() const { return m_decelerationRate; }
    void SetDecelerationRate(float value) { m_decelerationRate = value; }
    Scrollbar* horizontalScrollbar() const;
    void SetHorizontalScrollbar(Scrollbar* scrollbar);
    Scrollbar* verticalScrollbar() const;
    void SetVerticalScrollbar(Scrollbar* scrollbar);
    UIEvent<glm::vec2>& onValueChanged() { return m_onValueChanged; }

    glm::vec2 normalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    float horizontalNormalizedPosition() const { return NormalizedAlong(0); }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedAlong(value, 0); }
    float verticalNormalizedPosition() const { return NormalizedAlong(1); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedAlong(value, 1); }
    /// Canvas units per second.
    glm::vec2 velocity() const { return m_velocity; }
    void SetVelocity(glm::vec2 velocity) { m_velocity = velocity; }
    void StopMovement() { m_velocity = glm::vec2(0.0f); }
    bool isDragging() const { return m_dragging; }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    struct Bounds {
        glm::vec2 min{0.0f};
        glm::vec2 max{0.0f};
        glm::vec2 size() const { return max - min; }
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };

    RectTransform* viewRect() const;
    /// The view and the content (at least the view's size) in the view's local space.
    void GetBounds(Bounds& view, Bounds& content) const;
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 position);
    float NormalizedAlong(int axis) const;
    void SetNormalizedAlong(float value, int axis);
    void UpdateScrollbars(glm::vec2 offset);
    void UpdatePrevData();

    Handle<RectTransform> m_content;
    Handle<RectTransform> m_viewport;
    bool m_horizontal = true;
    bool m_vertical = true;
    MovementType m_movementType = MovementType::Elastic;
    float m_elasticity = 0.1f;
    bool m_inertia = true;
    float m_decelerationRate = 0.135f;
    Handle<Component> m_horizontalScrollbar;
    Handle<Component> m_verticalScrollbar;
    int m_horizontalListener = 0;
    int m_verticalListener = 0;
    UIEvent<glm::vec2> m_onValueChanged;

    glm::vec2 m_velocity{0.0f};
    bool m_dragging = false;
    glm::vec2 m_pointerStartLocal{0.0f};
    glm::vec2 m_contentStartPosition{0.0f};
    Bounds m_prevView;
    Bounds m_prevContent;
    glm::vec2 m_prevPosition{0.0f};
    bool m_hasPrev = false;
};

}  // namespace engine
