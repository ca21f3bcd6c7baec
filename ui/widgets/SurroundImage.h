#pragma once

#include <memory>

#include "engine/core/Handle.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Image.h"

/// A shimmering image: every frame it hands its own material the shader vector
/// "WP_SURROUND" = (balanceX, balanceY, amplitudeX, amplitudeY). Without a material of its
/// own it sets nothing (a shared material would change every image that uses it).
class SurroundImage : public engine::Image {
    ENGINE_COMPONENT(SurroundImage)

public:
    float balanceX = 0.0f;
    float balanceY = 0.0f;
    float amplitudeX = 0.1f;
    float amplitudeY = 0.2f;
    int ID_WP_SURROUND = -1;
    /// The image's own material, or none.
    std::shared_ptr<engine::Material> material;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void Update() override;
};

/// Tilts the SurroundImage on its object with the device: its balance follows the
/// acceleration's x and y, eased by game frame time × speed.
class SurroundImageGravity : public engine::Behaviour {
    ENGINE_COMPONENT(SurroundImageGravity)

public:
    float speed = 3.0f;
    engine::Handle<SurroundImage> simg;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void Update() override;
};
