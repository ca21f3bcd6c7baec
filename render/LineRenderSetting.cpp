/*
 * Awake finds the line renderer, and Update then decides each frame whether the line shows and
 * where its ends lie. The ends are handles, so a destroyed node simply hides the line. Show and
 * Hide last only until the next Update, which sets the visibility again from the ends.
 */
#include "render/LineRenderSetting.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(LineRenderSetting, engine::Behaviour)

void LineRenderSetting::Awake() {
    m_render = gameObject()->GetComponentInChildren<engine::LineRenderer>(true);
    if (m_render.Get() == nullptr) {
        SetEnabled(false);
    }
}

void LineRenderSetting::Show() {
    if (engine::LineRenderer* line = m_render.Get()) {
        line->SetEnabled(true);
    }
}

void LineRenderSetting::Hide() {
    if (engine::LineRenderer* line = m_render.Get()) {
        line->SetEnabled(false);
    }
}

void LineRenderSetting::Update() {
    engine::LineRenderer* line = m_render.Get();
    if (line == nullptr) {
        return;
    }
    engine::Transform* a = m_from.Get();
    engine::Transform* b = m_to.Get();
    // The null checks come first because the later tests use both nodes. The limit is inclusive:
    // ends at (0, 0, 0) and (30, 40, 0) are exactly 50 apart and still show.
    const bool visible = a != nullptr && b != nullptr && a->gameObject()->activeInHierarchy() &&
                         b->gameObject()->activeInHierarchy() &&
                         glm::distance(a->position(), b->position()) <= kMaxLength;
    if (!visible) {
        if (line->enabled()) {
            line->SetEnabled(false);
        }
        return;
    }
    if (!line->enabled()) {
        line->SetEnabled(true);
    }
    // Only ever raised: a line with more points keeps them, and just the first two follow the
    // ends.
    if (line->positionCount() < 2) {
        line->SetPositionCount(2);
    }
    line->SetPosition(0, a->position());
    line->SetPosition(1, b->position());
}

void LineRenderSetting::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    // An end the template does not resolve leaves the current one in place.
    if (auto* from = reader.GetComponent<engine::Transform>("from")) {
        m_from = from;
    }
    if (auto* to = reader.GetComponent<engine::Transform>("to")) {
        m_to = to;
    }
}

void LineRenderSetting::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetComponent("from", m_from.Get());
    writer.SetComponent("to", m_to.Get());
}
