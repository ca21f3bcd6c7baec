#pragma once

#include <string>

#include "engine/scene/Behaviour.h"

/// Sets one float shader property on every active mesh renderer below it when first
/// enabled, through each renderer's own property block (shared materials stay untouched).
/// An empty propName sets nothing.
class VariousFloatGroup : public engine::Behaviour {
    ENGINE_COMPONENT(VariousFloatGroup)

public:
    std::string propName;
    float propValue = 0.2f;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
};
