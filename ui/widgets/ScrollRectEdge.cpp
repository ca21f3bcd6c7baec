/*
 * Shows or hides an object according to where its scroll view stands. Awake finds the view and
 * subscribes OnScroll to it, Start adds the blinking, and each change of position then recomputes
 * m_isEdge. The listener id is -1 while there is no subscription, which Start and OnDestroy both
 * test.
 */
#include "ui/widgets/ScrollRectEdge.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/tween/TweenAlpha.h"

#include "script/LuaManager.h"

ENGINE_DEFINE_COMPONENT(ScrollRectEdge, engine::Behaviour)

void ScrollRectEdge::Awake() {
    if (m_ScrollRect.Get() == nullptr) {
        m_ScrollRect = gameObject()->GetComponentInParent<engine::ScrollRect>();
    }
    engine::ScrollRect* scroll = m_ScrollRect.Get();
    if (scroll == nullptr) {
        LuaManager::LogErrorTrace("[ScrollRectEdge] need scroll rect.");
        return;
    }
    m_listener = scroll->onValueChanged().AddListener([this](glm::vec2 p) { OnScroll(p); });
}

void ScrollRectEdge::Start() {
    // Awake has run by now, so an id below 0 means that no scroll view was found, and the blink is
    // left out too.
    if (!blink || m_listener < 0) {
        return;
    }
    engine::Tweener::Begin<engine::TweenAlpha>(gameObject(), 1.0f, [](engine::TweenAlpha& t) {
        t.from = 0.0f;
        t.to = 1.0f;
        t.SetStyle(engine::Tweener::Style::PingPong);
    });
}

void ScrollRectEdge::OnDestroy() {
    // The listener captures this, so it must be removed before the component goes; the handle
    // gives null if the scroll view went first.
    if (engine::ScrollRect* scroll = m_ScrollRect.Get(); scroll != nullptr && m_listener >= 0) {
        scroll->onValueChanged().RemoveListener(m_listener);
    }
    m_listener = -1;
}

void ScrollRectEdge::OnScroll(glm::vec2 p) {
    // For eRight, x = 0.4 sets the flag and x = 1 clears it, as does exactly 0, while -0.1 sets
    // it. eLeft mirrors this: 0.4 and 1.1 set it, 0 and 1 clear it.
    switch (direction) {
        case Direction::eLeft:
            m_isEdge = 0.0f < p.x && p.x < 999.0f && p.x != 1.0f;
            break;
        case Direction::eRight:
            m_isEdge = -999.0f < p.x && p.x < 1.0f && p.x != 0.0f;
            break;
        case Direction::eUp:
            m_isEdge = -999.0f < p.y && p.y < 1.0f && p.y != 0.0f;
            break;
        case Direction::eDown:
            m_isEdge = 0.0f < p.y && p.y < 999.0f && p.y != 1.0f;
            break;
    }
    if (autoHide) {
        // This switches off the component's own object, but the subscription stays with the scroll
        // view, so a later change can show it again.
        gameObject()->SetActive(m_isEdge);
    }
}

void ScrollRectEdge::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    if (reader.Has("m_ScrollRect")) {
        m_ScrollRect = reader.GetComponent<engine::ScrollRect>("m_ScrollRect");
    }
    const int d = reader.GetInt("direction", static_cast<int>(direction));
    // A number outside 0 to 3 names no direction, so 4 leaves the current one in place.
    direction = d >= 0 && d <= 3 ? static_cast<Direction>(d) : direction;
    autoHide = reader.GetBool("autoHide", autoHide);
    blink = reader.GetBool("blink", blink);
}

void ScrollRectEdge::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetComponent("m_ScrollRect", m_ScrollRect.Get());
    writer.SetInt("direction", static_cast<int>(direction));
    writer.SetBool("autoHide", autoHide);
    writer.SetBool("blink", blink);
}
