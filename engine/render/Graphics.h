#pragma once

#include <memory>

namespace engine {

class Material;
class RenderTexture;
class Texture;

/// Drawing outside a camera.
class Graphics {
public:
    /// Draws source over the whole of dest through the material's pass (-1: every pass in
    /// order); without a material it copies. Source and dest may be the same texture.
    /// The brush kind's pass 0 clears dest; its pass 1 stamps one soft dot at "_Point"
    /// (docs/renderer.md). nullptr dest does nothing.
    static void Blit(const Texture* source, RenderTexture* dest, const Material* material = nullptr,
                     int pass = -1);
    static void Blit(const std::shared_ptr<Texture>& source,
                     const std::shared_ptr<RenderTexture>& dest,
                     const std::shared_ptr<Material>& material = nullptr, int pass = -1) {
        Blit(source.get(), dest.get(), material.get(), pass);
    }
};

}  // namespace engine
