/*
 * Holds an image's texels and reads single ones, keeping the rule that the buffer either matches
 * width × height × 4 bytes or is empty.
 */
#include "engine/render/Texture.h"

#include <algorithm>

namespace engine {

Texture::Texture(std::string name, AssetType type, int width, int height,
                 std::vector<uint8_t> texels)
    : Asset(std::move(name), type),
      m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_texels(std::move(texels)) {
    if (m_texels.size() != static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4) {
        m_texels.clear();
    }
}

glm::vec4 Texture::GetTexel(int x, int y) const {
    // This also protects the clamps below, whose upper bound would be -1 for a zero-sized texture.
    if (m_texels.empty()) {
        return glm::vec4(1.0f);
    }
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    // Four bytes per texel, row by row: in a texture 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 4
    // = 36.
    const uint8_t* p =
        &m_texels[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) *
                  4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

}  // namespace engine
