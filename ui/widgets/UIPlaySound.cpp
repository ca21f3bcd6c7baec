/*
 * Plays a clip when the one chosen pointer event arrives over the control. Each handler hands its
 * own trigger to Fire, which drops those that differ from m_trigger, checks the position against
 * the rectangle and scale cached by Awake, and plays through UISound.
 */
#include "ui/widgets/UIPlaySound.h"

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

#include "ui/UISound.h"
#include "ui/widgets/UnshrunkRect.h"

ENGINE_DEFINE_COMPONENT(UIPlaySound, engine::Behaviour)

void UIPlaySound::Play(std::string_view clip) {
    UISound::PlayUISE(clip);
}

float UIPlaySound::volume() {
    return UISound::seVolume();
}

bool UIPlaySound::enable() {
    return UISound::seEnable();
}

// The scale read here is what Fire takes as full size, so it has to be read before the control is
// shrunk.
void UIPlaySound::Awake() {
    m_cacheRectTrans = engine::RectTransform::Of(gameObject());
    m_cached = true;
    m_oirScale = transform()->localScale();
}

void UIPlaySound::Fire(UITrigger trigger, const engine::PointerEventData& eventData) {
    if (trigger != m_trigger || !enable()) {
        return;
    }
    // An event can come before Awake has run; the cache is then filled here.
    if (!m_cached) {
        Awake();
    }
    if (UnshrunkRectContains(m_cacheRectTrans.Get(), m_oirScale.x, eventData.position)) {
        Play(m_audioClip);
    }
}

void UIPlaySound::OnPointerEnter(engine::PointerEventData& eventData) {
    Fire(UITrigger::OnPointerEnter, eventData);
}
void UIPlaySound::OnPointerDown(engine::PointerEventData& eventData) {
    Fire(UITrigger::OnPointerDown, eventData);
}
void UIPlaySound::OnPointerClick(engine::PointerEventData& eventData) {
    Fire(UITrigger::OnPointerClick, eventData);
}
void UIPlaySound::OnPointerUp(engine::PointerEventData& eventData) {
    Fire(UITrigger::OnPointerUp, eventData);
}
void UIPlaySound::OnPointerExit(engine::PointerEventData& eventData) {
    Fire(UITrigger::OnPointerExit, eventData);
}

void UIPlaySound::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    m_audioClip = reader.GetString("m_audioClip", m_audioClip);
    // Stored as a number, so renumbering UITrigger changes what saved templates mean.
    m_trigger = TriggerFromInt(reader.GetInt("m_trigger", static_cast<int>(m_trigger)));
}

void UIPlaySound::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetString("m_audioClip", m_audioClip);
    writer.SetInt("m_trigger", static_cast<int>(m_trigger));
}
