#include "engine/render/Texture2D.h"

#include <fmt/format.h>
#include <stb_image.h>

#include "engine/archive/AssetBundle.h"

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

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const uint8_t> bytes, std::string name,
                                             std::string* error) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        if (error != nullptr) {
            *error = fmt::format("texture {}: no image data", name);
        }
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Rows bottom up, as the engine keeps them.
    stbi_set_flip_vertically_on_load_thread(1);
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 4);
    if (pixels == nullptr) {
        if (error != nullptr) {
            *error = fmt::format("texture {}: {}", name, stbi_failure_reason());
        }
        return nullptr;
    }
    std::vector<uint8_t> rgba(
        pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return std::make_shared<Texture2D>(std::move(name), width, height, std::move(rgba));
}

std::shared_ptr<Sprite> Sprite::FromBundle(AssetBundle& bundle, std::string_view name) {
    const BundleAssetInfo* info = bundle.FindAsset(name);
    if (info == nullptr || info->type != AssetType::Texture) {
        return nullptr;
    }
    auto texture = bundle.LoadAsset<Texture2D>(name, AssetType::Texture);
    if (!texture) {
        return nullptr;
    }
    const Rect whole{0, 0, static_cast<float>(texture->width()),
                     static_cast<float>(texture->height())};
    return std::make_shared<Sprite>(std::string(name), texture, whole, whole.width * 0.5f,
                                    whole.height * 0.5f);
}

}  // namespace engine
