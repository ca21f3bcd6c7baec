#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

class AssetBundle;

/// A loaded or made image. "Uploading" (Apply) keeps what the renderer samples; the host's
/// own copy of the pixels stays only when the texture is made readable.
class Texture2D : public Texture {
public:
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba = {});
    /// Decodes a PNG, JPEG, BMP, TGA or GIF image of at most 16384 pixels a side; nullptr
    /// with the reason in *error.
    static std::shared_ptr<Texture2D> Decode(std::span<const uint8_t> bytes, std::string name,
                                             std::string* error = nullptr);

    /// The host's copy: RGBA rows bottom up; empty once uploaded as not readable.
    const std::vector<uint8_t>& pixels() const;
    bool isReadable() const { return m_readable; }
    /// Keeps the pixels for the host only when makeReadable; the renderer keeps its copy.
    void Apply(bool makeReadable);
    /// Replaces the image (width × height × 4 bytes, rows bottom up); false for a size that
    /// does not match.
    bool SetPixels(int width, int height, std::vector<uint8_t> rgba);
    /// What the renderer samples, to change in place (width × height × 4 bytes).
    std::vector<uint8_t>& EditableTexels() { return m_texels; }

private:
    bool m_readable = true;
};

/// A rectangle of a texture shown by an image, with its pivot in pixels of that rectangle.
class Sprite : public Asset {
public:
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, float pivotX,
           float pivotY);
    /// The whole texture named name in an atlas bundle as a sprite (pivot at its centre);
    /// nullptr when the bundle has no such texture.
    static std::shared_ptr<Sprite> FromBundle(AssetBundle& bundle, std::string_view name);

    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    const Rect& rect() const { return m_rect; }
    float pivotX() const { return m_pivotX; }
    float pivotY() const { return m_pivotY; }

private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    float m_pivotX;
    float m_pivotY;
};

}  // namespace engine
