#pragma once

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"

/// Two-finger zoom of a content area (a map panel): while two touches are down the scale
/// follows their distance against the distance they started at, allowed elasticity past
/// minScale and maxScale; when they lift it returns linearly within the limits over
/// TweenSecond seconds of game time. The content's size and place and the wrapper's scale
/// follow the scale.
class PinchZoom : public engine::Behaviour {
    ENGINE_COMPONENT(PinchZoom)

public:
    engine::Handle<engine::RectTransform> contentRect;
    engine::Handle<engine::RectTransform> wrapper;
    engine::Handle<engine::RectTransform> targetObject;
    float minScale = 0.5f;
    float maxScale = 20.0f;
    float elasticity = 0.2f;
    float scale = 1.0f;
    float TweenSecond = 0.2f;
    bool isPinch = false;
    glm::vec3 center{0.0f};
    glm::vec2 defauldCellSize{0.0f};
    float minScaleRange = 0.0f;
    float maxScaleRange = 0.0f;
    float max_distance = 0.0f;

    bool settling() const { return m_settling; }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void OnEnable() override;
    void Update() override;

private:
    void ApplyScale();
    void BeginSettle();
    void Settle();

    bool m_started = false;
    bool m_settling = false;
    float m_settleFrom = 0.0f;
    float m_settleTo = 0.0f;
    float m_settleElapsed = 0.0f;
};
