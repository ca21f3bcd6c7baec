#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/Asset.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

/// An image the renderer samples: RGBA, 8 bits per channel, rows from the bottom up.
/// Base of loaded textures (Texture2D) and of textures drawn into (RenderTexture).
class Texture : public Asset {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    FilterMode filterMode() const { return m_filterMode; }
    void SetFilterMode(FilterMode mode) { m_filterMode = mode; }
    TextureWrapMode wrapMode() const { return m_wrapMode; }
    void SetWrapMode(TextureWrapMode mode) { m_wrapMode = mode; }

    /// What the renderer samples: width × height × 4 bytes, or empty (then it samples
    /// white).
    const std::vector<uint8_t>& texels() const { return m_texels; }
    /// The texel at (x, y) from the bottom-left as 0 to 1 per channel; clamped to the
    /// edges; white for a texture without texels.
    glm::vec4 GetTexel(int x, int y) const;

protected:
    Texture(std::string name, AssetType type, int width, int height, std::vector<uint8_t> texels);

    int m_width;
    int m_height;
    std::vector<uint8_t> m_texels;
    FilterMode m_filterMode = FilterMode::Bilinear;
    TextureWrapMode m_wrapMode = TextureWrapMode::Repeat;
};

}  // namespace engine
