#pragma once

#include "engine/scene/Behaviour.h"

/// Sets the drawing order of every renderer under it when created, then disables itself.
/// Not time-driven. The effect manager shifts the value when the effect goes into a canvas.
class SM_renderOrder : public engine::Behaviour {
    ENGINE_COMPONENT(SM_renderOrder)

public:
    int sortingOrder = 0;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
};
