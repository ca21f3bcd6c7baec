#include "engine/render/Texture2D.h"

namespace engine {

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : Asset(std::move(name), AssetType::Texture),
      m_width(width),
      m_height(height),
      m_pixels(std::move(rgba)) {}

void Texture2D::Apply(bool makeReadable) {
    m_readable = makeReadable;
    if (!makeReadable) {
        m_pixels.clear();
        m_pixels.shrink_to_fit();
    }
}

Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, float pivotX,
               float pivotY)
    : Asset(std::move(name), AssetType::Texture),
      m_texture(std::move(texture)),
      m_rect(rect),
      m_pivotX(pivotX),
      m_pivotY(pivotY) {}

}  // namespace engine
