#pragma once

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"

#include "ui/widgets/UITrigger.h"

/// Plays a sound through the UI's shared player when its control gets the chosen pointer
/// event over its full-size rectangle (a release or click off the control is silent), and
/// only while sound effects are on.
class UIPlaySound : public engine::Behaviour,
                    public engine::IPointerEnterHandler,
                    public engine::IPointerDownHandler,
                    public engine::IPointerClickHandler,
                    public engine::IPointerUpHandler,
                    public engine::IPointerExitHandler {
    ENGINE_COMPONENT(UIPlaySound)

public:
    /// The sound's name in the audio bundles.
    std::string m_audioClip;
    UITrigger m_trigger = UITrigger::OnPointerClick;

    /// The shared player: stops what it plays, then plays clip at the sound-effect volume.
    static void Play(std::string_view clip);
    static float volume();
    static bool enable();

    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    bool takesFrameCalls() const override { return false; }

private:
    void Fire(UITrigger trigger, const engine::PointerEventData& eventData);

    glm::vec3 m_oirScale{1.0f};
    engine::Handle<engine::RectTransform> m_cacheRectTrans;
    bool m_cached = false;
};
