/*
 * Measures text and supplies glyph quads, either from fixed factors of the font size or from an
 * opened font face. Get hands out shared fonts from a process-wide cache: registered ones first,
 * then, depending on the client's setting, ones drawn with the system face or fixed ones.
 * GetGlyphQuad renders missing glyphs into the client's FontAtlas and returns their rectangle and
 * texture coordinates. A font without a face has metrics but no atlas and no quads.
 */
#include "engine/ui/Font.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/FontAtlas.h"
#include "engine/ui/FontFile.h"

namespace engine {
namespace {

// Fonts are shared by every client of the process, under the cache's lock: a drawn font's
// face has its own lock, and glyph textures are each client's (FontAtlasState). A cached
// font belongs to no client's object table, so any thread may hold it and it outlives
// every runtime.
struct FontCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Font>, std::less<>> registered;
    std::map<std::string, std::shared_ptr<Font>, std::less<>> fixed;
    std::map<std::string, std::shared_ptr<Font>, std::less<>> drawn;
    std::shared_ptr<FontFace> systemFace;
};

FontCache& Cache() {
    // Never deleted, so no destructor at process exit can take the cache from a thread still using
    // it.
    static auto* s_cache = new FontCache();
    return *s_cache;
}

// Whether this client draws its fonts from the system font.
struct FontUse {
    bool systemFont = false;
};

// The glyph textures one client keeps, one a font (holding the font, so none dangles).
struct FontAtlasState {
    std::map<const Font*, std::pair<std::shared_ptr<const Font>, std::unique_ptr<FontAtlas>>> atlases;
};

}  // namespace

// There is no font asset type in bundles yet; fonts travel as binary assets.
Font::Font(std::string name, float advanceFactor, float lineHeightFactor)
    : Asset(std::move(name), AssetType::Binary),
      m_advanceFactor(advanceFactor),
      m_lineHeightFactor(lineHeightFactor) {}

Font::Font(std::string name, std::shared_ptr<FontFace> face)
    : Asset(std::move(name), AssetType::Binary), m_face(std::move(face)) {}

Font::~Font() = default;

std::shared_ptr<Font> Font::GetDefault() {
    return Get("Arial");
}

std::shared_ptr<Font> Font::Get(const std::string& name) {
    const bool system = StateStore::Current().Get<FontUse>().systemFont;
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.registered.find(name); it != cache.registered.end()) {
        return it->second;
    }
    // Drawn and fixed fonts are cached apart, so a client using the system font and one that
    // doesn't can ask for the same name and each get its own kind.
    auto& fonts = system && cache.systemFace != nullptr ? cache.drawn : cache.fixed;
    auto it = fonts.find(name);
    if (it == fonts.end()) {
        auto font = system && cache.systemFace != nullptr ? std::make_shared<Font>(name, cache.systemFace)
                                                         : std::make_shared<Font>(name);
        font->Unregister();
        it = fonts.emplace(name, std::move(font)).first;
    }
    return it->second;
}

void Font::Register(std::shared_ptr<Font> font) {
    if (font == nullptr) {
        return;
    }
    font->Unregister();
    FontCache& cache = Cache();
    // The replaced font may be the last reference: it goes after the lock.
    std::shared_ptr<Font> replaced;
    std::lock_guard lock(cache.mutex);
    // std::move only casts here, so name() is still readable; the pointer is taken inside
    // std::exchange.
    replaced = std::exchange(cache.registered[font->name()], std::move(font));
}

bool Font::UseSystemFont(std::string* error) {
    FontCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        // The face is opened once per process; later clients only set their own flag below. On
        // failure neither the face nor the flag changes, and a later call tries again.
        if (cache.systemFace == nullptr) {
            auto file = FontFile::FindSystemCjk(error);
            if (file == nullptr) {
                return false;
            }
            std::unique_ptr<FontFace> face = FontFace::Open(file, error);
            if (face == nullptr) {
                return false;
            }
            cache.systemFace = std::move(face);
        }
    }
    StateStore::Current().Get<FontUse>().systemFont = true;
    return true;
}

bool Font::usesSystemFont() {
    const auto* use = StateStore::Current().Find<FontUse>();
    return use != nullptr && use->systemFont;
}

FontAtlas* Font::Atlas() const {
    if (m_face == nullptr) {
        return nullptr;
    }
    auto& atlases = StateStore::Current().Get<FontAtlasState>().atlases;
    auto it = atlases.find(this);
    if (it == atlases.end()) {
        // Created on first use, even when only texture() or atlasGeneration() asks.
        // shared_from_this needs the font to be owned by a shared_ptr, and the stored reference
        // keeps the map's key valid.
        it = atlases
                 .emplace(this, std::make_pair(std::static_pointer_cast<const Font>(shared_from_this()),
                                               std::make_unique<FontAtlas>()))
                 .first;
    }
    return it->second.second.get();
}

float Font::GetAdvance(char32_t character, int fontSize) const {
    if (m_face == nullptr) {
        return static_cast<float>(fontSize) * m_advanceFactor;
    }
    const char32_t one[1] = {character};
    std::vector<ShapedGlyph> shaped;
    // Shape calls GetAdvance only when there is no face, and this line is reached only with one,
    // so the two don't recurse endlessly.
    Shape(one, fontSize, shaped);
    return shaped.front().advance;
}

float Font::GetLineHeight(int fontSize) const {
    if (m_face == nullptr) {
        return static_cast<float>(fontSize) * m_lineHeightFactor;
    }
    // A descender below the baseline is negative, so subtracting it adds height: at size 20 with
    // 0.8, -0.2 and a gap of 0.1 the result is 20 * 1.1 = 22.
    return static_cast<float>(fontSize) *
           (m_face->ascender() - m_face->descender() + m_face->lineGap());
}

float Font::GetAscent(int fontSize) const {
    if (m_face == nullptr) {
        return GetLineHeight(fontSize);
    }
    // Half the line gap goes above the text: the figures 0.8 and 0.1 at size 20 give 20 * 0.85 =
    // 17.
    return static_cast<float>(fontSize) * (m_face->ascender() + m_face->lineGap() * 0.5f);
}

void Font::Shape(std::span<const char32_t> text, int fontSize,
                 std::vector<ShapedGlyph>& out) const {
    if (m_face == nullptr) {
        out.assign(text.size(), ShapedGlyph{});
        for (size_t i = 0; i < text.size(); ++i) {
            out[i].glyph = static_cast<uint32_t>(text[i]);
            out[i].advance = GetAdvance(text[i], fontSize);
        }
        return;
    }
    m_face->Shape(text, out);
    const auto size = static_cast<float>(fontSize);
    // The face's values are for a size of 1, so an advance of 0.5 at size 20 becomes 10.
    for (ShapedGlyph& g : out) {
        g.advance *= size;
        g.offsetX *= size;
        g.offsetY *= size;
    }
}

bool Font::GetGlyphQuad(uint32_t glyph, int fontSize, float pixelsPerUnit, GlyphQuad& out) {
    // The negated comparison also turns away NaN.
    if (m_face == nullptr || !(pixelsPerUnit > 0.0f)) {
        return false;
    }
    // Size 15 at 1.5 pixels per unit is 22.5, rounded to 23; the quad is later scaled by 15/23. A
    // result above 1024 is drawn at 1024 and stretched.
    const int pixelSize = std::clamp(
        static_cast<int>(std::lround(static_cast<float>(fontSize) * pixelsPerUnit)), 1, 1024);
    FontAtlas* atlas = Atlas();
    const FontAtlas::Entry* entry = atlas->Find(glyph, pixelSize);
    if (entry == nullptr) {
        GlyphBitmap bitmap;
        // A glyph without pixels, such as a space, gets no quad and no place in the atlas; out
        // stays untouched.
        if (!m_face->Render(glyph, pixelSize, bitmap) || bitmap.width == 0 || bitmap.height == 0) {
            return false;
        }
        entry = atlas->Add(glyph, pixelSize, bitmap);
        if (entry == nullptr) {
            return false;
        }
    }
    // A glyph drawn at a rounded pixel size is scaled back to the size asked for.
    const float toUnits = static_cast<float>(fontSize) / static_cast<float>(pixelSize);
    // Here y grows upwards, so the bottom edge is top minus height.
    out.min = glm::vec2(entry->left, entry->top - entry->height) * toUnits;
    out.max = glm::vec2(entry->left + entry->width, entry->top) * toUnits;
    const auto& texture = *atlas->texture();
    const float tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
    out.uvMin = {static_cast<float>(entry->x) / tw, static_cast<float>(entry->y) / th};
    out.uvMax = {static_cast<float>(entry->x + entry->width) / tw,
                 static_cast<float>(entry->y + entry->height) / th};
    return true;
}

std::shared_ptr<Texture2D> Font::texture() const {
    FontAtlas* atlas = Atlas();
    return atlas != nullptr ? atlas->texture() : nullptr;
}

int Font::atlasGeneration() const {
    FontAtlas* atlas = Atlas();
    return atlas != nullptr ? atlas->generation() : 0;
}

}  // namespace engine
