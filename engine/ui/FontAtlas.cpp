/*
 * Packs glyph bitmaps into one texture in left-to-right shelves and remembers each place by glyph
 * and pixel size. Add asks Place for room; Place opens a new shelf or doubles the height, and when
 * it gives up Add empties the atlas through Reset and asks once more. Growth and reset both raise
 * the generation, since either one makes texture coordinates computed earlier wrong. A pointer
 * from Find or Add stays good until a reset clears the map.
 */
#include "engine/ui/FontAtlas.h"

#include <algorithm>

#include "engine/render/Texture2D.h"
#include "engine/ui/FontFace.h"

namespace engine {
namespace {

constexpr int kWidth = 1024;
constexpr int kFirstHeight = 256;
constexpr int kMaxHeight = 4096;
// A texel of space round every glyph, so bilinear sampling never reaches a neighbour.
constexpr int kPadding = 1;

// Colour bytes stay 255 and just the alpha, every fourth byte, is cleared, so filtering at a
// glyph's edge fades its coverage without darkening it.
std::vector<uint8_t> Blank(int width, int height) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    for (size_t i = 3; i < texels.size(); i += 4) {
        texels[i] = 0;
    }
    return texels;
}

}  // namespace

FontAtlas::FontAtlas() : m_width(kWidth), m_height(kFirstHeight) {
    m_texture =
        std::make_shared<Texture2D>("font atlas", m_width, m_height, Blank(m_width, m_height));
    m_texture->SetWrapMode(TextureWrapMode::Clamp);
}

const FontAtlas::Entry* FontAtlas::Find(uint32_t glyph, int pixelSize) const {
    auto it = m_entries.find(Key(glyph, pixelSize));
    return it != m_entries.end() ? &it->second : nullptr;
}

void FontAtlas::Reset(int height) {
    m_height = height;
    m_entries.clear();
    m_shelfY = m_shelfHeight = m_cursorX = 0;
    m_texture->SetPixels(m_width, m_height, Blank(m_width, m_height));
    ++m_generation;
}

bool FontAtlas::Place(int width, int height, int& x, int& y) {
    if (width > m_width) {
        return false;
    }
    // With the cursor at 1000, a width of 30 would end at 1030, past 1024, so a new shelf starts
    // on top of the tallest glyph of this one.
    if (m_cursorX + width > m_width) {
        m_shelfY += m_shelfHeight;
        m_shelfHeight = 0;
        m_cursorX = 0;
    }
    while (m_shelfY + height > m_height) {
        if (m_height >= kMaxHeight) {
            return false;
        }
        // Taller, keeping every placed glyph where it is: only texture coordinates change.
        std::vector<uint8_t> texels = std::move(m_texture->EditableTexels());
        const int taller = m_height * 2;
        const std::vector<uint8_t> blank = Blank(m_width, taller - m_height);
        // Rows are stored bottom first and the width never changes, so appending blank rows leaves
        // each old texel at its index.
        texels.insert(texels.end(), blank.begin(), blank.end());
        m_height = taller;
        m_texture->SetPixels(m_width, m_height, std::move(texels));
        ++m_generation;
    }
    x = m_cursorX;
    y = m_shelfY;
    m_cursorX += width;
    m_shelfHeight = std::max(m_shelfHeight, height);
    return true;
}

const FontAtlas::Entry* FontAtlas::Add(uint32_t glyph, int pixelSize, const GlyphBitmap& bitmap) {
    const int w = bitmap.width + 2 * kPadding;
    const int h = bitmap.height + 2 * kPadding;
    int x = 0, y = 0;
    if (!Place(w, h, x, y)) {
        Reset(kFirstHeight);
        if (!Place(w, h, x, y)) {
            return nullptr;
        }
    }
    // The entry leaves the padding out: a bitmap 10 wide takes 12 texels and starts at x + 1.
    Entry entry{x + kPadding, y + kPadding, bitmap.width, bitmap.height, bitmap.left, bitmap.top};
    // Bitmap rows run from the top; texel rows from the bottom.
    std::vector<uint8_t>& texels = m_texture->EditableTexels();
    for (int row = 0; row < bitmap.height; ++row) {
        // For a bitmap 10 high, row 0 lands on entry.y + 9 and row 9 on entry.y.
        const int ty = entry.y + bitmap.height - 1 - row;
        for (int col = 0; col < bitmap.width; ++col) {
            texels[(static_cast<size_t>(ty) * static_cast<size_t>(m_width) +
                    static_cast<size_t>(entry.x + col)) *
                       4 +
                   3] =
                bitmap.coverage[static_cast<size_t>(row) * static_cast<size_t>(bitmap.width) +
                                static_cast<size_t>(col)];
        }
    }
    return &m_entries.insert_or_assign(Key(glyph, pixelSize), entry).first->second;
}

}  // namespace engine
