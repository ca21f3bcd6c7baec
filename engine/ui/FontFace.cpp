/*
 * Opens one font's bytes in both FreeType and HarfBuzz, then shapes runs with HarfBuzz and draws
 * coverage bitmaps with FreeType. Both libraries number glyphs by the font's own indices, so what
 * Shape returns can be passed to Render. Shape answers in ems and Render in pixels, which lets one
 * shaping result serve any size. The shaping buffer and FreeType's current pixel size are shared
 * state changed by const methods, so these hold the lock.
 */
#include "engine/ui/FontFace.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/ui/FontFile.h"

namespace engine {

std::unique_ptr<FontFace> FontFace::Open(std::shared_ptr<const FontFile> file, std::string* error) {
    const auto fail = [&](const char* why) -> std::unique_ptr<FontFace> {
        if (error != nullptr) {
            *error =
                std::string("font ") + (file ? file->path : std::string("(none)")) + ": " + why;
        }
        return nullptr;
    };
    if (file == nullptr || file->bytes.empty()) {
        return fail("no bytes");
    }
    // Owned from here on, so an early return lets the destructor release whatever has been
    // created.
    std::unique_ptr<FontFace> face(new FontFace());
    // Kept for the face's whole life: FreeType's memory face and the read-only HarfBuzz blob point
    // into these bytes instead of copying them.
    face->m_file = std::move(file);
    const auto& bytes = face->m_file->bytes;
    if (FT_Init_FreeType(&face->m_library) != 0) {
        return fail("FreeType did not start");
    }
    if (FT_New_Memory_Face(face->m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &face->m_face) != 0) {
        return fail("FreeType cannot read it");
    }
    // Render asks for arbitrary pixel sizes, which a font of fixed bitmaps cannot give.
    if (!FT_IS_SCALABLE(face->m_face)) {
        return fail("it has no outlines");
    }
    face->m_blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                  nullptr, nullptr);
    face->m_hbFace = hb_face_create(face->m_blob, 0);
    face->m_hbFont = hb_font_create(face->m_hbFace);
    face->m_buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(face->m_buffer)) {
        return fail("HarfBuzz cannot read it");
    }
    const unsigned upem = hb_face_get_upem(face->m_hbFace);
    face->m_unitsPerEm = static_cast<float>(std::max(1u, upem));
    // With the scale equal to the units per em, HarfBuzz answers in font units, and dividing by
    // that number gives ems: at 2048 units, an advance of 1024 is 0.5 em.
    hb_font_set_scale(face->m_hbFont, static_cast<int>(upem), static_cast<int>(upem));
    hb_font_extents_t extents{};
    // When the font gives no horizontal extents, the members keep their defaults of 0.8, -0.2 and
    // 0. The descender is negative because it lies below the baseline.
    if (hb_font_get_h_extents(face->m_hbFont, &extents)) {
        face->m_ascender = static_cast<float>(extents.ascender) / face->m_unitsPerEm;
        face->m_descender = static_cast<float>(extents.descender) / face->m_unitsPerEm;
        face->m_lineGap = static_cast<float>(extents.line_gap) / face->m_unitsPerEm;
    }
    face->m_family = face->m_face->family_name != nullptr ? face->m_face->family_name : "";
    return face;
}

// Runs on partly opened faces too, hence the null checks. FT_Done_FreeType also frees faces still
// open, so the face has to go before the library. The file's bytes outlive both, as members are
// destroyed after this body.
FontFace::~FontFace() {
    if (m_buffer != nullptr) {
        hb_buffer_destroy(m_buffer);
    }
    if (m_hbFont != nullptr) {
        hb_font_destroy(m_hbFont);
    }
    if (m_hbFace != nullptr) {
        hb_face_destroy(m_hbFace);
    }
    if (m_blob != nullptr) {
        hb_blob_destroy(m_blob);
    }
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
    }
    if (m_library != nullptr) {
        FT_Done_FreeType(m_library);
    }
}

bool FontFace::HasGlyph(char32_t c) const {
    std::lock_guard lock(m_lock);
    // Index 0 is FreeType's answer for a character the font does not map.
    return FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c)) != 0;
}

void FontFace::Shape(std::span<const char32_t> text, std::vector<ShapedGlyph>& out) const {
    // One entry per code point, whatever number of glyphs shaping yields, so callers can index the
    // result by text position.
    out.assign(text.size(), ShapedGlyph{});
    if (text.empty()) {
        return;
    }
    std::lock_guard lock(m_lock);
    hb_buffer_clear_contents(m_buffer);
    hb_buffer_add_utf32(m_buffer, reinterpret_cast<const uint32_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    // Set before guessing, which fills in just the properties still unset, here script and
    // language.
    hb_buffer_set_direction(m_buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(m_buffer);
    hb_shape(m_hbFont, m_buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_buffer, &count);
    const float em = 1.0f / m_unitsPerEm;
    for (unsigned i = 0; i < count; ++i) {
        // add_utf32 numbers clusters by position in the text, so the cluster is the code point the
        // glyph belongs to.
        const size_t at = std::min<size_t>(info[i].cluster, text.size() - 1);
        ShapedGlyph& g = out[at];
        // A cluster's first glyph supplies the picture and offset, and later ones add their
        // advance. If a ligature covers code points 2 and 3, entry 2 gets the glyph and the whole
        // advance, while entry 3 stays undrawn with advance 0.
        if (!g.drawn) {
            g.glyph = info[i].codepoint;
            g.drawn = true;
            g.offsetX = static_cast<float>(pos[i].x_offset) * em;
            g.offsetY = static_cast<float>(pos[i].y_offset) * em;
        }
        g.advance += static_cast<float>(pos[i].x_advance) * em;
    }
}

bool FontFace::Render(uint32_t glyph, int pixelSize, GlyphBitmap& out) const {
    out = {};
    std::lock_guard lock(m_lock);
    // The size stays set on the FreeType face between calls, so a run of glyphs at one size sets
    // it once. It is recorded after success, so a size that failed is not taken for the current
    // one.
    if (pixelSize != m_pixelSize) {
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(std::max(1, pixelSize))) != 0) {
            return false;
        }
        m_pixelSize = pixelSize;
    }
    // Light hinting keeps the advances HarfBuzz measured and only aligns heights.
    if (FT_Load_Glyph(m_face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The copy below reads one byte a pixel, which other pixel modes do not hold.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // FreeType's rows may be padded beyond the width, so each is copied by its pitch into tightly
    // packed coverage.
    for (int row = 0; row < out.height; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(out.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(out.width),
                    src, static_cast<size_t>(out.width));
    }
    return true;
}

}  // namespace engine
