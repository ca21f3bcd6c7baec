#pragma once

#include <memory>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace engine {

/// Draws its object with a material. Headless: it only holds what it would draw with.
class Renderer : public Component {
    ENGINE_COMPONENT(Renderer)

public:
    const std::shared_ptr<Material>& sharedMaterial() const { return m_sharedMaterial; }
    void SetSharedMaterial(std::shared_ptr<Material> material) {
        m_sharedMaterial = std::move(material);
    }

protected:
    bool takesFrameCalls() const override { return false; }

private:
    std::shared_ptr<Material> m_sharedMaterial;
};

}  // namespace engine
