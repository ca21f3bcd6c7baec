#pragma once

#include "engine/core/Handle.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"

/// A line between two nodes: shown while both ends exist, are active and lie at most
/// kMaxLength apart, its two points kept on the ends every frame. The line renderer is the
/// object's own or the first one below it; without one the component disables itself.
class LineRenderSetting : public engine::Behaviour {
    ENGINE_COMPONENT(LineRenderSetting)

public:
    static constexpr float kMaxLength = 50.0f;

    engine::Transform* from() const { return m_from.Get(); }
    void SetFrom(engine::Transform* from) { m_from = from; }
    engine::Transform* to() const { return m_to.Get(); }
    void SetTo(engine::Transform* to) { m_to = to; }
    engine::LineRenderer* render() const { return m_render.Get(); }

    /// Enable or disable the line renderer, when there is one.
    void Show();
    void Hide();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Handle<engine::Transform> m_from;
    engine::Handle<engine::Transform> m_to;
    engine::Handle<engine::LineRenderer> m_render;
};
