/*
 * Scrolls a content rectangle by dragging, gliding and springing back, and keeps scroll bars in
 * step. GetBounds measures view and content in the view's local space, and CalculateOffset turns
 * these into the correction that closes a gap at an edge. Drag events place the content directly;
 * LateUpdate measures the velocity during a drag and uses it up after release. LateUpdate then
 * compares the result with the last snapshot and, on a difference, updates the bars and fires the
 * event. Bar listeners are attached only while the component is active and enabled.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SmoothDamp.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Scrollbar.h"

namespace engine {
namespace {

// Pulling past an edge moves less and less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0.0f) {
        return 0.0f;
    }
    const float s = std::abs(overStretching) * 0.55f / viewSize;
    // The result approaches viewSize but does not reach it, and keeps the sign of the pull.
    // Pulling 100 in a view of 200 gives s = 0.275 and a visible shift of about 43.
    return (1.0f - 1.0f / (s + 1.0f)) * viewSize * (overStretching < 0.0f ? -1.0f : 1.0f);
}

}  // namespace

ENGINE_DEFINE_COMPONENT(ScrollRect, Behaviour)

Scrollbar* ScrollRect::horizontalScrollbar() const {
    return dynamic_cast<Scrollbar*>(m_horizontalScrollbar.Get());
}

Scrollbar* ScrollRect::verticalScrollbar() const {
    return dynamic_cast<Scrollbar*>(m_verticalScrollbar.Get());
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* scrollbar) {
    // The old listener goes first, while the handle still leads to its bar and the id is still
    // known.
    if (Scrollbar* old = horizontalScrollbar()) {
        old->onValueChanged().RemoveListener(m_horizontalListener);
    }
    m_horizontalScrollbar = scrollbar;
    m_horizontalListener = 0;
    // While disabled only the handle is stored; OnEnable calls this again to attach the listener.
    if (scrollbar != nullptr && isActiveAndEnabled()) {
        m_horizontalListener = scrollbar->onValueChanged().AddListener(
            [this](float v) { SetHorizontalNormalizedPosition(v); });
    }
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* scrollbar) {
    if (Scrollbar* old = verticalScrollbar()) {
        old->onValueChanged().RemoveListener(m_verticalListener);
    }
    m_verticalScrollbar = scrollbar;
    m_verticalListener = 0;
    if (scrollbar != nullptr && isActiveAndEnabled()) {
        m_verticalListener = scrollbar->onValueChanged().AddListener(
            [this](float v) { SetVerticalNormalizedPosition(v); });
    }
}

RectTransform* ScrollRect::viewRect() const {
    RectTransform* v = m_viewport.Get();
    return v != nullptr ? v : RectTransform::Of(gameObject());
}

void ScrollRect::GetBounds(Bounds& view, Bounds& content) const {
    view = {};
    content = {};
    RectTransform* v = viewRect();
    RectTransform* c = m_content.Get();
    if (v == nullptr) {
        return;
    }
    const Rect vr = v->rect();
    view = {{vr.xMin(), vr.yMin()}, {vr.xMax(), vr.yMax()}};
    if (c == nullptr) {
        return;
    }
    glm::vec3 corners[4];
    // Going through world corners takes the content's own scale and rotation into account; the
    // result is the upright box around them in view space.
    c->GetWorldCorners(corners);
    const glm::mat4 toView = v->transform()->worldToLocalMatrix();
    // Starting values beyond any expected corner, so the first corner replaces both.
    glm::vec2 min(3.4e38f);
    glm::vec2 max(-3.4e38f);
    for (const glm::vec3& corner : corners) {
        const glm::vec2 p(toView * glm::vec4(corner, 1.0f));
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    // Content smaller than the view counts as the view's size, grown around its pivot.
    glm::vec2 size = max - min;
    glm::vec2 centre = (min + max) * 0.5f;
    const glm::vec2 excess = view.size() - size;
    for (int a = 0; a < 2; ++a) {
        if (excess[a] > 0.0f) {
            // Places the added room according to the pivot. With a view from 0 to 100 and content
            // from 0 to 60 at pivot 0, the centre moves from 30 to 50, so the box becomes 0 to 100
            // and the left edge stays.
            centre[a] -= excess[a] * (c->pivot()[a] - 0.5f);
            size[a] = view.size()[a];
        }
    }
    content = {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns what must be added, after a move by delta, for the content to cover the view again. Axes
// that don't scroll give zero.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0.0f);
    if (m_movementType == MovementType::Unrestricted) {
        return offset;
    }
    Bounds view, content;
    GetBounds(view, content);
    glm::vec2 min = content.min;
    glm::vec2 max = content.max;
    if (m_horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        // With a view from 0 to 100 and content from 0 to 300, a delta of 20 leaves a gap of 20 on
        // the left and gives -20. The content box is at least as large as the view, so a gap opens
        // at one end at a time.
        if (min.x > view.min.x) {
            offset.x = view.min.x - min.x;
        } else if (max.x < view.max.x) {
            offset.x = view.max.x - max.x;
        }
    }
    if (m_vertical) {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < view.max.y) {
            offset.y = view.max.y - max.y;
        } else if (min.y > view.min.y) {
            offset.y = view.min.y - min.y;
        }
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
    RectTransform* c = m_content.Get();
    if (c == nullptr) {
        return;
    }
    const glm::vec2 current = c->anchoredPosition();
    // An axis that is switched off keeps its current place, whatever the caller worked out for it.
    if (!m_horizontal) {
        position.x = current.x;
    }
    if (!m_vertical) {
        position.y = current.y;
    }
    if (position != current) {
        c->SetAnchoredPosition(position);
    }
}

float ScrollRect::NormalizedAlong(int axis) const {
    Bounds view, content;
    GetBounds(view, content);
    const float contentSize = content.size()[axis];
    const float viewSize = view.size()[axis];
    // Nothing is hidden here, so the ratio below would divide by zero or nearly so; the answer is
    // just one end or the other.
    if (contentSize <= viewSize + 1e-4f) {
        return view.min[axis] > content.min[axis] ? 1.0f : 0.0f;
    }
    // With a view from 0 to 100 and content from -50 to 250, 50 of the 200 hidden units lie before
    // the view, giving 0.25.
    return (view.min[axis] - content.min[axis]) / (contentSize - viewSize);
}

glm::vec2 ScrollRect::normalizedPosition() const {
    return {NormalizedAlong(0), NormalizedAlong(1)};
}

void ScrollRect::SetNormalizedPosition(glm::vec2 position) {
    SetNormalizedAlong(position.x, 0);
    SetNormalizedAlong(position.y, 1);
}

void ScrollRect::SetNormalizedAlong(float value, int axis) {
    RectTransform* c = m_content.Get();
    if (c == nullptr) {
        return;
    }
    Bounds view, content;
    GetBounds(view, content);
    const float hidden = content.size()[axis] - view.size()[axis];
    // The reverse of NormalizedAlong: 0.25 of 200 hidden units puts the content's start 50 before
    // the view's. The value is not clamped, so 1.2 goes past the edge.
    const float wantedMin = view.min[axis] - value * hidden;
    const float move = wantedMin - content.min[axis];
    if (std::abs(move) > 0.01f) {
        glm::vec3 local = c->transform()->localPosition();
        // The move is measured in view space and added to the content's local position, which
        // matches when the content is an unrotated, unscaled direct child of the viewport.
        local[axis] += move;
        c->transform()->SetLocalPosition(local);
        // Stops a glide on this axis from carrying the content away from the place just set.
        m_velocity[axis] = 0.0f;
    }
}

void ScrollRect::UpdateScrollbars(glm::vec2 offset) {
    Bounds view, content;
    GetBounds(view, content);
    Scrollbar* bars[2] = {horizontalScrollbar(), verticalScrollbar()};
    for (int a = 0; a < 2; ++a) {
        if (Scrollbar* bar = bars[a]) {
            const float size = content.size()[a];
            // The handle shows the visible share: a view of 100 over content of 400 gives 0.25,
            // shrinking to 0.2 while pulled 20 past an edge.
            bar->SetSize(size > 0.0f
                             ? std::clamp((view.size()[a] - std::abs(offset[a])) / size, 0.0f, 1.0f)
                             : 1.0f);
            // A notifying call would come back through the bar's listener, moving the content and
            // clearing its velocity.
            bar->SetValueWithoutNotify(NormalizedAlong(a));
        }
    }
}

void ScrollRect::UpdatePrevData() {
    GetBounds(m_prevView, m_prevContent);
    RectTransform* c = m_content.Get();
    m_prevPosition = c != nullptr ? c->anchoredPosition() : glm::vec2(0.0f);
    m_hasPrev = true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left) {
        // Pressing stops a glide at once, before it is known whether a drag follows.
        m_velocity = glm::vec2(0.0f);
    }
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    RectTransform* c = m_content.Get();
    if (eventData.button != PointerButton::Left || !isActiveAndEnabled() || c == nullptr) {
        return;
    }
    RectTransformUtility::ScreenPointToLocalPointInRectangle(
        viewRect(), eventData.position, eventData.pressEventCamera(), m_pointerStartLocal);
    // OnDrag works from this start and the pointer's start, not from step to step, so rounding and
    // edge corrections don't add up. Both points are in the view's space, which stays still while
    // the content moves.
    m_contentStartPosition = c->anchoredPosition();
    m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    RectTransform* c = m_content.Get();
    if (!m_dragging || eventData.button != PointerButton::Left || !isActiveAndEnabled() ||
        c == nullptr) {
        return;
    }
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            viewRect(), eventData.position, eventData.pressEventCamera(), local)) {
        return;
    }
    glm::vec2 position = m_contentStartPosition + (local - m_pointerStartLocal);
    // CalculateOffset starts from where the content is now, so it needs the move from there, not
    // from the drag's start.
    const glm::vec2 offset = CalculateOffset(position - c->anchoredPosition());
    position += offset;
    if (m_movementType == MovementType::Elastic) {
        Bounds view, content;
        GetBounds(view, content);
        for (int a = 0; a < 2; ++a) {
            if (offset[a] != 0.0f) {
                // The line above has already put the content back at the edge; this lets part of
                // the pull through. A gap of 100 in a view of 200 has offset -100 and leaves the
                // content about 43 past the edge.
                position[a] -= RubberDelta(offset[a], view.size()[a]);
            }
        }
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left) {
        m_dragging = false;
    }
}

void ScrollRect::LateUpdate() {
    RectTransform* c = m_content.Get();
    if (c == nullptr) {
        return;
    }
    const float dt = Time::unscaledDeltaTime();
    // A zero delta asks how far the content is past an edge already, for example after a pull was
    // released.
    const glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
    if (!m_dragging && dt > 0.0f && (offset != glm::vec2(0.0f) || m_velocity != glm::vec2(0.0f))) {
        glm::vec2 position = c->anchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (m_movementType == MovementType::Elastic && offset[a] != 0.0f) {
                float speed = m_velocity[a];
                // The goal is the edge itself. The speed is handed in and read back, so the spring
                // takes over from the glide smoothly.
                position[a] =
                    SmoothDamp(position[a], position[a] + offset[a], speed, m_elasticity, dt);
                m_velocity[a] = std::abs(speed) < 1.0f ? 0.0f : speed;
            } else if (m_inertia) {
                // Raising the rate to dt makes slowing independent of the frame rate: at 0.135 a
                // speed of 1000 falls to 135 after one second, in however many steps.
                m_velocity[a] *= std::pow(m_decelerationRate, dt);
                if (std::abs(m_velocity[a]) < 1.0f) {
                    m_velocity[a] = 0.0f;
                }
                position[a] += m_velocity[a] * dt;
            } else {
                m_velocity[a] = 0.0f;
            }
        }
        if (m_movementType == MovementType::Clamped) {
            // Takes off whatever part of this frame's glide would open a gap, so the content stops
            // at the edge.
            position += CalculateOffset(position - c->anchoredPosition());
        }
        SetContentAnchoredPosition(position);
    }
    if (m_dragging && m_inertia && dt > 0.0f) {
        const glm::vec2 newVelocity = (c->anchoredPosition() - m_prevPosition) / dt;
        // Blends the measured speed in over several frames to even out jerky pointer moves: a dt
        // of 0.02 takes a fifth of the difference, and from 0.1 upwards the new speed replaces the
        // old.
        m_velocity = m_velocity + (newVelocity - m_velocity) * std::min(1.0f, dt * 10.0f);
    }
    Bounds view, content;
    GetBounds(view, content);
    // Without a snapshot, as after enabling, the bars are refreshed and the event fires even if
    // nothing moved.
    if (!m_hasPrev || !(view == m_prevView) || !(content == m_prevContent) ||
        c->anchoredPosition() != m_prevPosition) {
        UpdateScrollbars(offset);
        // Taken before the event, so a listener that moves the content causes another update next
        // frame.
        UpdatePrevData();
        m_onValueChanged.Invoke(normalizedPosition());
    }
}

void ScrollRect::OnEnable() {
    // Setting each bar to itself attaches its listener, including for bars that ReadFields stored
    // only as handles.
    SetHorizontalScrollbar(horizontalScrollbar());
    SetVerticalScrollbar(verticalScrollbar());
}

void ScrollRect::OnDisable() {
    if (Scrollbar* bar = horizontalScrollbar()) {
        // The listeners capture this component, so they must not stay on the bars while it is
        // disabled or gone.
        bar->onValueChanged().RemoveListener(m_horizontalListener);
    }
    if (Scrollbar* bar = verticalScrollbar()) {
        bar->onValueChanged().RemoveListener(m_verticalListener);
    }
    m_horizontalListener = m_verticalListener = 0;
    m_dragging = false;
    m_velocity = glm::vec2(0.0f);
    // Dropping the snapshot forces a fresh update once the component is enabled again.
    m_hasPrev = false;
}

void ScrollRect::ReadFields(const TemplateReader& reader) {
    if (reader.Has("content")) {
        m_content = reader.GetComponent<RectTransform>("content");
    }
    if (reader.Has("viewport")) {
        m_viewport = reader.GetComponent<RectTransform>("viewport");
    }
    m_horizontal = reader.GetBool("horizontal", m_horizontal);
    m_vertical = reader.GetBool("vertical", m_vertical);
    const int type = reader.GetInt("movementType", static_cast<int>(m_movementType));
    // A number outside 0 to 2 leaves the movement type unchanged, so no invalid enum value gets
    // in.
    m_movementType = type >= 0 && type <= 2 ? static_cast<MovementType>(type) : m_movementType;
    m_elasticity = reader.GetFloat("elasticity", m_elasticity);
    m_inertia = reader.GetBool("inertia", m_inertia);
    m_decelerationRate = reader.GetFloat("decelerationRate", m_decelerationRate);
    if (reader.Has("horizontalScrollbar")) {
        m_horizontalScrollbar = reader.GetComponent<Scrollbar>("horizontalScrollbar");
    }
    if (reader.Has("verticalScrollbar")) {
        m_verticalScrollbar = reader.GetComponent<Scrollbar>("verticalScrollbar");
    }
    m_onValueChanged.Read(reader, "onValueChanged");
}

void ScrollRect::WriteFields(TemplateWriter& writer) const {
    writer.SetComponent("content", m_content.Get());
    writer.SetComponent("viewport", m_viewport.Get());
    writer.SetBool("horizontal", m_horizontal);
    writer.SetBool("vertical", m_vertical);
    // Stored as a number, so changing the enum's values would change the meaning of saved
    // templates.
    writer.SetInt("movementType", static_cast<int>(m_movementType));
    writer.SetFloat("elasticity", m_elasticity);
    writer.SetBool("inertia", m_inertia);
    writer.SetFloat("decelerationRate", m_decelerationRate);
    writer.SetComponent("horizontalScrollbar", m_horizontalScrollbar.Get());
    writer.SetComponent("verticalScrollbar", m_verticalScrollbar.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
}

}  // namespace engine
