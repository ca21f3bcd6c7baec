/*
 * Makes textures from raw pixels or encoded image bytes, and sprites from textures in a bundle.
 * Decode checks the size and header before it lets stb_image unpack anything, then hands RGBA rows
 * to the constructor. The host and the renderer share one texel buffer, and the readable flag
 * decides whether pixels() shows it.
 */
#include "engine/render/Texture2D.h"

#include <fmt/format.h>
#include <stb_image.h>

#include "engine/archive/AssetBundle.h"

namespace engine {

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : Texture(std::move(name), AssetType::Texture, width, height, std::move(rgba)) {}

const std::vector<uint8_t>& Texture2D::pixels() const {
    // A static empty vector gives the returned reference something lasting to point at when the
    // pixels are hidden.
    static const std::vector<uint8_t> kNone;
    return m_readable ? m_texels : kNone;
}

void Texture2D::Apply(bool makeReadable) {
    // Only the flag changes. The texels stay because the renderer samples them, so a later
    // Apply(true) shows them to the host again.
    m_readable = makeReadable;
}

bool Texture2D::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    // The signs are tested first because a cast to size_t wraps: -1 by -1 would multiply to 1 and
    // accept a 4-byte buffer. On failure the old image is untouched.
    if (width < 0 || height < 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_texels = std::move(rgba);
    return true;
}

// Shares ownership of the texture, which therefore lives at least as long as the sprite.
Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, float pivotX,
               float pivotY)
    : Asset(std::move(name), AssetType::Texture),
      m_texture(std::move(texture)),
      m_rect(rect),
      m_pivotX(pivotX),
      m_pivotY(pivotY) {}

namespace {

// Larger images are refused before decoding: a header alone could ask for gigabytes.
constexpr int kMaxTextureSide = 16384;

std::shared_ptr<Texture2D> DecodeFail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const uint8_t> bytes, std::string name,
                                             std::string* error) {
    if (bytes.empty()) {
        return DecodeFail(error, "no image data");
    }
    // stb_image takes the length as an int, so the cast below must not overflow.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return DecodeFail(error, "it is too large");
    }
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    const auto reason = [] {
        return std::string(stbi_failure_reason() != nullptr ? stbi_failure_reason()
                                                            : "unknown format");
    };
    // Reads the dimensions without decoding the pixels, so the side limit can be applied before
    // the large allocation. At the limit itself, 16384 x 16384 x 4 bytes is 1 GiB.
    if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) == 0) {
        return DecodeFail(error, reason());
    }
    if (width > kMaxTextureSide || height > kMaxTextureSide) {
        return DecodeFail(error, fmt::format("it is {} x {} pixels, more than {} on a side", width,
                                             height, kMaxTextureSide));
    }
    // Rows bottom up, as the engine keeps them. The flag is per thread: set at every call.
    stbi_set_flip_vertically_on_load_thread(1);
    // The final 4 forces RGBA whatever the file holds; channels receives the file's own count and
    // is not used for sizes.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return DecodeFail(error, reason());
    }
    std::vector<uint8_t> rgba(
        pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // stb_image owns its buffer, so it is released here once the vector has its copy.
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
    // The pivot is in pixels, not a fraction: a 64 x 32 texture gets (32, 16).
    return std::make_shared<Sprite>(std::string(name), texture, whole, whole.width * 0.5f,
                                    whole.height * 0.5f);
}

}  // namespace engine
