#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace engine {

struct FontFile;

/// What shaping gives for one code point of a run: the glyph it draws (none when another
/// code point's glyph covers it), the advance and the glyph's offset, in ems.
struct ShapedGlyph {
    uint32_t glyph = 0;
    bool drawn = false;
    float advance = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

/// A glyph's coverage at a pixel size: rows from the top, one byte a pixel, placed by its
/// bearing (left of the pen, top above the baseline, in pixels).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<uint8_t> coverage;
};

/// One face of a font file: shaping with HarfBuzz, glyphs with FreeType. Shared by every
/// client that draws the font: shaping and drawing take its lock, as neither library's
/// objects may be used by two threads at once.
class FontFace {
public:
    /// nullptr, with the reason in *error, for bytes FreeType or HarfBuzz cannot read.
    static std::unique_ptr<FontFace> Open(std::shared_ptr<const FontFile> file,
                                          std::string* error = nullptr);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& familyName() const { return m_family; }
    bool HasGlyph(char32_t c) const;
    /// Ems above the baseline to a line's top, below it to its bottom, and the gap between
    /// lines.
    float ascender() const { return m_ascender; }
    float descender() const { return m_descender; }
    float lineGap() const { return m_lineGap; }

    /// Shapes one run of text in one size and direction (left to right for the scripts the
    /// game uses): one entry a code point, a cluster's whole advance on its first code point.
    void Shape(std::span<const char32_t> text, std::vector<ShapedGlyph>& out) const;
    /// The glyph drawn at pixelSize pixels an em; false (and an empty bitmap) when FreeType
    /// cannot draw it.
    bool Render(uint32_t glyph, int pixelSize, GlyphBitmap& out) const;

private:
    FontFace() = default;

    std::shared_ptr<const FontFile> m_file;
    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    hb_blob_t* m_blob = nullptr;
    hb_face_t* m_hbFace = nullptr;
    hb_font_t* m_hbFont = nullptr;
    hb_buffer_t* m_buffer = nullptr;
    std::string m_family;
    float m_unitsPerEm = 1000.0f;
    float m_ascender = 0.8f;
    float m_descender = -0.2f;
    float m_lineGap = 0.0f;
    mutable int m_pixelSize = 0;
    mutable std::mutex m_lock;
};

}  // namespace engine
