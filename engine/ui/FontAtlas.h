#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace engine {

class Texture2D;
struct GlyphBitmap;

/// One font's glyph texture: glyph bitmaps at their pixel sizes, packed in shelves, white
/// with the coverage as alpha. It grows taller (to 4096 texels) when full, and starts over
/// empty past that; either way its generation moves on, so texts know their texture
/// coordinates are stale.
class FontAtlas {
public:
    struct Entry {
        int x = 0, y = 0;  ///< bottom-left texel of the bitmap
        int width = 0, height = 0;
        int left = 0, top = 0;  ///< the bitmap's bearing in pixels
    };

    FontAtlas();
    const Entry* Find(uint32_t glyph, int pixelSize) const;
    /// Adds the bitmap; nullptr when even an empty atlas could not hold it.
    const Entry* Add(uint32_t glyph, int pixelSize, const GlyphBitmap& bitmap);

    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    int generation() const { return m_generation; }
    int glyphCount() const { return static_cast<int>(m_entries.size()); }

private:
    static uint64_t Key(uint32_t glyph, int pixelSize) {
        return (static_cast<uint64_t>(glyph) << 16) | static_cast<uint64_t>(pixelSize & 0xFFFF);
    }
    bool Place(int width, int height, int& x, int& y);
    void Reset(int height);

    std::shared_ptr<Texture2D> m_texture;
    std::unordered_map<uint64_t, Entry> m_entries;
    int m_width;
    int m_height;
    int m_shelfY = 0;
    int m_shelfHeight = 0;
    int m_cursorX = 0;
    int m_generation = 0;
};

}  // namespace engine
