#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/Asset.h"
#include "engine/ui/FontFace.h"

namespace engine {

class FontAtlas;
class Texture2D;

/// A font as texts measure and draw it. Two kinds:
/// - fixed metrics (what a client has until it uses the system font): every character
///   advances fontSize × advanceFactor (0.5), a line is fontSize × lineHeightFactor (1.2)
///   high, and there are no glyphs to draw;
/// - drawn from a font face: HarfBuzz shapes each run and FreeType draws its glyphs into
///   the glyph texture the current client keeps for the font, so what layout measures is
///   what is drawn.
/// Fonts are the process's, shared by every client (thread-safe: a drawn font's face is
/// behind its lock); they belong to no client's object table. Texts hold them by pointer.
class Font : public Asset {
public:
    Font(std::string name, float advanceFactor = 0.5f, float lineHeightFactor = 1.2f);
    Font(std::string name, std::shared_ptr<FontFace> face);
    ~Font() override;

    /// The font "Arial" that texts start with.
    static std::shared_ptr<Font> GetDefault();
    /// The font registered under that name, or else one of that name made on first use and
    /// kept for the process: drawn from the system font when the current client uses it,
    /// else of fixed metrics.
    static std::shared_ptr<Font> Get(const std::string& name);
    /// Makes the font what Get(name()) answers from now on, in every client; it leaves its
    /// client's object table (handles to it read none).
    static void Register(std::shared_ptr<Font> font);
    /// From now on the current client's fonts that nobody registered are drawn from the
    /// system's font that covers Chinese (FontFile::FindSystemCjk). false, with the reason,
    /// when there is no such font.
    static bool UseSystemFont(std::string* error = nullptr);
    /// Whether the current client uses it.
    static bool usesSystemFont();

    /// Drawn from a face (has glyphs).
    bool isDynamic() const { return m_face != nullptr; }
    const FontFace* face() const { return m_face.get(); }

    /// Canvas units a character advances at that size.
    virtual float GetAdvance(char32_t character, int fontSize) const;
    /// Canvas units from one line's top to the next one's.
    virtual float GetLineHeight(int fontSize) const;
    /// Canvas units from a line's top down to its baseline.
    float GetAscent(int fontSize) const;
    /// Shapes one run of one size: per code point its glyph and its advance and offset in
    /// canvas units. Fixed fonts give each character its fixed advance.
    void Shape(std::span<const char32_t> text, int fontSize, std::vector<ShapedGlyph>& out) const;

    /// Where a glyph's picture lies about the pen on the baseline, in canvas units, and where
    /// in the glyph texture, drawn at fontSize × pixelsPerUnit pixels an em.
    struct GlyphQuad {
        glm::vec2 min{0.0f}, max{0.0f};
        glm::vec2 uvMin{0.0f}, uvMax{0.0f};
    };
    /// false when there is nothing to draw (a space, a fixed font, a glyph FreeType cannot
    /// draw). May add the glyph to the texture, which can move the atlas generation on.
    bool GetGlyphQuad(uint32_t glyph, int fontSize, float pixelsPerUnit, GlyphQuad& out);
    /// The current client's glyph texture of this font; nullptr for a fixed font.
    std::shared_ptr<Texture2D> texture() const;
    /// Moves on whenever texture coordinates handed out earlier (in the current client)
    /// stop being valid.
    int atlasGeneration() const;

private:
    FontAtlas* Atlas() const;

    float m_advanceFactor = 0.5f;
    float m_lineHeightFactor = 1.2f;
    std::shared_ptr<FontFace> m_face;
};

}  // namespace engine
