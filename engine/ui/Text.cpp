/*
 * Lays out a string and builds its mesh in steps that each work on the result of the one before:
 * Parse turns the text into glyph records, Break groups them into lines, ShownLines drops the
 * lines that do not fit, and the mesh code places a quad for each glyph through QuadSink. The
 * measuring methods and GetLines run the first steps again on each call, since no layout is kept
 * between calls. Lines and QuadSink refer to glyphs by index, so they are valid only with the
 * glyph vector they were made from. Setters mark the mesh, and mostly the layout, out of date. The
 * atlas generation links PrepareToDraw with the last build, so a mesh whose texture coordinates
 * went stale is built again.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/render/Texture2D.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/QuadTag.h"
#include "engine/ui/TextChars.h"

namespace engine {
namespace textlayout {

// One character of the text, or one whole placeholder tag. byteStart and byteLength lead back to
// the source string; GetLines and QuadSink::Finish depend on them. Applied style tags leave no
// Glyph, so glyph indices and byte positions drift apart.
struct Glyph {
    char32_t c;
    float advance;
    glm::vec4 color;
    uint32_t byteStart;
    uint32_t byteLength;
    bool lineBreak;
    int size;
    uint32_t glyph;
    bool drawn;
    glm::vec2 offset;
    // A picture placeholder (<quad …/>): not shaped, drawn quadHeight high.
    bool placeholder = false;
    float quadHeight = 0.0f;
};

// A half-open range of glyph indices. The line break or the space that ended a line lies in no
// range, so the next line may begin one glyph after this end.
struct Line {
    size_t begin;
    size_t end;
    float width;
};

}  // namespace textlayout

namespace {

using textlayout::Glyph;
using textlayout::Line;

// Accepts a lower-case name from the table, #rrggbb or #rrggbbaa. out is written only on success.
bool ParseColor(std::string_view v, glm::vec4& out) {
    struct Named {
        const char* name;
        glm::vec4 color;
    };
    static const Named kNamed[] = {
        {"black", {0, 0, 0, 1}},      {"white", {1, 1, 1, 1}}, {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},   {"lime", {0, 1, 0, 1}},  {"blue", {0, 0, 1, 1}},
        {"yellow", {1, 1, 0, 1}},     {"cyan", {0, 1, 1, 1}},  {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"orange", {1, 0.65f, 0, 1}},
    };
    for (const Named& n : kNamed) {
        if (v == n.name) {
            out = n.color;
            return true;
        }
    }
    // This length check also rejects an empty value before v[0] is read.
    if (v.size() != 7 && v.size() != 9) {
        return false;
    }
    if (v[0] != '#') {
        return false;
    }
    // Alpha starts at 1, so the form without alpha digits is opaque.
    float channels[4] = {1, 1, 1, 1};
    // Each step reads two hex digits. Seven characters give k = 0, 1, 2; nine also give k = 3, the
    // alpha.
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        unsigned value = 0;
        const char* first = v.data() + 1 + k * 2;
        auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
        // from_chars stops at the first character that is no digit, so a pair like "1g" parses
        // without an error; the pointer check is what rejects it.
        if (ec != std::errc() || ptr != first + 2) {
            return false;
        }
        channels[k] = static_cast<float>(value) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// Holds the font by reference, so a Style must not outlive the font of the text it was made from.
struct Style {
    const Font& font;
    int fontSize;
    glm::vec4 color;
    bool rich;
    bool placeholders;
};

// Tries a rich text tag at text[i] == '<'; on success applies it and says how long it is.
bool ApplyTag(const std::string& text, size_t i, std::vector<glm::vec4>& colors,
              std::vector<int>& sizes, size_t& length) {
    const size_t close = text.find('>', i);
    if (close == std::string::npos) {
        return false;
    }
    const std::string_view tag(text.data() + i + 1, close - i - 1);
    // Counts both brackets: "<b>" gives 3. It is set even when the tag is refused below, so it
    // means something only when the result is true; Parse overwrites it by decoding the character
    // otherwise.
    length = close - i + 1;
    // Accepted and dropped without any pairing check, because these tags change nothing in the
    // glyphs.
    if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i") {
        return true;
    }
    // The bottom entry is the text's own colour and must stay, since Parse calls back() on the
    // stack for each glyph. A closing tag without an opening one falls through and is shown as
    // text.
    if (tag == "/color" && colors.size() > 1) {
        colors.pop_back();
        return true;
    }
    if (tag == "/size" && sizes.size() > 1) {
        sizes.pop_back();
        return true;
    }
    if (tag.substr(0, 6) == "color=") {
        glm::vec4 c;
        if (ParseColor(tag.substr(6), c)) {
            // The tag's alpha is scaled by the text's own alpha, not by that of an enclosing tag:
            // a text at 0.5 with a tag alpha of 0.5 gives 0.25 at any nesting depth. Fading the
            // whole text thus fades its coloured parts too.
            colors.push_back({c.r, c.g, c.b, c.a * colors.front().a});
            return true;
        }
        return false;
    }
    if (tag.substr(0, 5) == "size=") {
        int size = 0;
        const std::string_view v = tag.substr(5);
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
        // The whole value has to be a positive number that fits an int. "12px" or "0" is refused,
        // which leaves the tag visible as text.
        if (ec == std::errc() && ptr == v.data() + v.size() && size > 0) {
            sizes.push_back(size);
            return true;
        }
    }
    return false;
}

// Works in two passes: the first decodes characters and resolves tags into a colour and size per
// glyph, the second has the font fill in advances, glyph ids and offsets. Advances of ordinary
// characters are 0 until the second pass.
std::vector<Glyph> Parse(const std::string& text, const Style& style) {
    std::vector<Glyph> glyphs;
    std::vector<glm::vec4> colors{style.color};
    std::vector<int> sizes{style.fontSize};
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 1;
        // Style tags are tried first; one that applies is skipped as a whole and yields no glyph.
        if (style.rich && text[i] == '<' && ApplyTag(text, i, colors, sizes, length)) {
            i += length;
            continue;
        }
        if (style.rich && style.placeholders && text[i] == '<') {
            if (const auto quad = MatchQuadTag(text, i)) {
                // The advance is fixed here, as the shaping pass skips placeholders: size 20 with
                // width 1.5 takes 30 units of the line. The byte range covers the whole tag, which
                // lets Finish find its remaining characters.
                Glyph g{U'\uFFFC',
                        quad->size * quad->width,
                        colors.back(),
                        static_cast<uint32_t>(i),
                        static_cast<uint32_t>(quad->length),
                        false,
                        sizes.back(),
                        0,
                        false,
                        glm::vec2(0.0f)};
                g.placeholder = true;
                g.quadHeight = quad->size;
                glyphs.push_back(g);
                i += quad->length;
                continue;
            }
        }
        // A '<' that starts no accepted tag arrives here too and becomes an ordinary glyph; the
        // rest of that tag follows character by character.
        const char32_t c = DecodeTextChar(text, i, length);
        glyphs.push_back({c, 0.0f, colors.back(), static_cast<uint32_t>(i),
                          static_cast<uint32_t>(length), c == U'\n', sizes.back(), 0, false,
                          glm::vec2(0.0f)});
        i += length;
    }
    // Runs of one size between line breaks are shaped whole, so kerning and clusters count.
    std::vector<char32_t> run;
    std::vector<ShapedGlyph> shaped;
    for (size_t start = 0; start < glyphs.size();) {
        if (glyphs[start].lineBreak || glyphs[start].placeholder) {
            ++start;
            continue;
        }
        size_t end = start;
        run.clear();
        // Only size, line breaks and placeholders end a run; a colour change does not.
        // "ab<color=red>c" is shaped as one run of three characters, "ab<size=20>c" as two runs
        // when the base size is not 20.
        while (end < glyphs.size() && !glyphs[end].lineBreak && !glyphs[end].placeholder &&
               glyphs[end].size == glyphs[start].size) {
            run.push_back(glyphs[end].c);
            ++end;
        }
        style.font.Shape(run, glyphs[start].size, shaped);
        // Shaped entries are matched to glyphs by position, so this relies on Shape giving one
        // entry for each character of the run.
        for (size_t k = start; k < end; ++k) {
            const ShapedGlyph& g = shaped[k - start];
            glyphs[k].advance = g.advance;
            glyphs[k].glyph = g.glyph;
            glyphs[k].drawn = g.drawn;
            glyphs[k].offset = {g.offsetX, g.offsetY};
        }
        start = end;
    }
    return glyphs;
}

float Width(const std::vector<Glyph>& glyphs, size_t begin, size_t end) {
    float w = 0.0f;
    for (size_t k = begin; k < end; ++k) {
        w += glyphs[k].advance;
    }
    return w;
}

// Fills lines greedily from left to right. An empty text has no lines at all, while a lone line
// break gives two empty ones. maxWidth is ignored when wrap is false.
std::vector<Line> Break(const std::vector<Glyph>& glyphs, bool wrap, float maxWidth) {
    std::vector<Line> lines;
    if (glyphs.empty()) {
        return lines;
    }
    size_t start = 0;
    // SIZE_MAX stands for no space seen yet on the current line.
    size_t lastSpace = SIZE_MAX;
    float width = 0.0f;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const Glyph& g = glyphs[k];
        if (g.lineBreak) {
            lines.push_back({start, k, width});
            start = k + 1;
            width = 0.0f;
            lastSpace = SIZE_MAX;
            continue;
        }
        // k > start keeps at least one glyph on each wrapped line, so a rectangle narrower than a
        // character still makes progress. The small tolerance stops rounding from wrapping a line
        // that fits exactly.
        if (wrap && k > start && width + g.advance > maxWidth + 1e-4f) {
            // A space that is the first glyph of the line does not count, as breaking there would
            // give an empty line.
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                // With advances of 5 and a width of 20, "ab cde" overflows at 'd' (k = 4). The
                // line becomes glyphs 0 to 2 with width 10, and the next starts at 3, after the
                // dropped space.
                lines.push_back({start, lastSpace, Width(glyphs, start, lastSpace)});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, k, width});
                start = k;
            }
            // Glyphs between the break and k have already been passed but now belong to the new
            // line, so their width is summed again: 5 for 'c' in that example. Without a space to
            // break at, start equals k and the sum is 0.
            width = Width(glyphs, start, k);
            lastSpace = SIZE_MAX;
        }
        if (g.c == U' ') {
            lastSpace = k;
        }
        width += g.advance;
    }
    // The rest is added even when it is empty, so a text ending in a line break has a last, empty
    // line that counts for the height.
    lines.push_back({start, glyphs.size(), width});
    return lines;
}

Style StyleOf(const Text& text) {
    return {*text.font(), text.fontSize(), text.color(), text.supportRichText(),
            text.quadPerCharacter()};
}

// Takes the quads of the shown glyphs as the layout places them. A plain text adds them at
// once; a text with a quad per character keeps them and adds every character's quad in
// string order at the end, a quad without area at the pen for what shows nothing.
class QuadSink {
public:
    QuadSink(VertexHelper& vh, bool perCharacter, size_t glyphCount, glm::vec4 color)
        : m_vh(vh), m_perCharacter(perCharacter), m_color(color) {
        if (m_perCharacter) {
            // One slot for each glyph. Those never passed to Add, such as line breaks and dropped
            // spaces, stay unshown, which is how Finish recognises them.
            m_placed.resize(glyphCount);
        }
    }

    // quad: bottom-left, top-left, top-right, bottom-right; pen: where the next glyph starts.
    void Add(size_t k, const UIVertex (&quad)[4], glm::vec2 pen) {
        if (!m_perCharacter) {
            m_vh.AddUIVertexQuad(quad);
            return;
        }
        // Turns the corner order from bottom-left first to top-left first. Nothing goes to the
        // mesh yet, because the tags and breaks between glyphs must be put in at their place in
        // the string.
        m_placed[k] = {true, {quad[1], quad[2], quad[3], quad[0]}, pen};
    }

    // shownEnd: the first glyph truncation cut; start: the pen before the first glyph.
    void Finish(const std::string& text, const std::vector<Glyph>& glyphs, size_t shownEnd,
                glm::vec2 start) {
        if (!m_perCharacter) {
            return;
        }
        // Maps a byte position to the glyph that starts there. Bytes of style tags keep -1.
        std::vector<int> glyphAt(text.size(), -1);
        for (size_t k = 0; k < glyphs.size(); ++k) {
            glyphAt[glyphs[k].byteStart] = static_cast<int>(k);
        }
        glm::vec2 pen = start;
        size_t length = 1;
        for (size_t i = 0; i < text.size();) {
            const int k = glyphAt[i];
            // Inside a style tag each character gets its own empty quad: "<b>a" yields three empty
            // quads and then the one for 'a'.
            if (k < 0) {
                DecodeTextChar(text, i, length);
                AddEmpty(pen);
                i += length;
                continue;
            }
            // Stops at the first cut glyph, so tags after it get no quads either.
            if (static_cast<size_t>(k) >= shownEnd) {
                break;
            }
            const Placed& placed = m_placed[static_cast<size_t>(k)];
            // The pen moves only after shown glyphs; a break or dropped space therefore puts its
            // empty quad where the glyph before it ended.
            if (placed.shown) {
                m_vh.AddUIVertexQuad(placed.quad);
                pen = placed.pen;
            } else {
                AddEmpty(pen);
            }
            // A placeholder's other characters.
            const size_t end = i + glyphs[static_cast<size_t>(k)].byteLength;
            // For an ordinary glyph the first character already reaches end and the loop adds
            // nothing. For a placeholder the loop covers the rest of the tag, keeping one quad per
            // code point.
            DecodeTextChar(text, i, length);
            for (size_t j = i + length; j < end; j += length) {
                DecodeTextChar(text, j, length);
                AddEmpty(pen);
            }
            i = end;
        }
    }

private:
    struct Placed {
        bool shown = false;
        UIVertex quad[4];
        glm::vec2 pen{0.0f};
    };

    // Four equal corners give a quad that covers nothing but still holds its place in the count.
    void AddEmpty(glm::vec2 pen) {
        const UIVertex corner{{pen.x, pen.y, 0.0f}, m_color, {0.0f, 0.0f}};
        const UIVertex quad[4] = {corner, corner, corner, corner};
        m_vh.AddUIVertexQuad(quad);
    }

    VertexHelper& m_vh;
    bool m_perCharacter;
    glm::vec4 m_color;
    std::vector<Placed> m_placed;
};

// With no line shown this is 0, which makes Finish stop at the first glyph.
size_t ShownEnd(const std::vector<Line>& lines) {
    return lines.empty() ? 0 : lines.back().end;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Text, Graphic)

void Text::Changed() {
    // Used by the setters whose value can change the measured size. SetAlignment marks only the
    // vertices, since it moves the block without resizing it.
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::SetText(std::string text) {
    if (text != m_text) {
        m_text = std::move(text);
        Changed();
    }
}

void Text::SetFont(std::shared_ptr<Font> font) {
    // Keeps m_font non-null; measuring, drawing and writing dereference it without a check.
    if (font == nullptr) {
        font = Font::GetDefault();
    }
    if (font != m_font) {
        m_font = std::move(font);
        Changed();
    }
}

void Text::SetFontSize(int size) {
    // Clamped before the comparison, so asking for 0 at size 1 changes nothing and marks nothing.
    size = std::max(1, size);
    if (size != m_fontSize) {
        m_fontSize = size;
        Changed();
    }
}

void Text::SetFontStyle(FontStyle style) {
    if (style != m_fontStyle) {
        m_fontStyle = style;
        Changed();
    }
}

void Text::SetAlignment(TextAnchor alignment) {
    if (alignment != m_alignment) {
        m_alignment = alignment;
        SetVerticesDirty();
    }
}

void Text::SetLineSpacing(float spacing) {
    if (spacing != m_lineSpacing) {
        m_lineSpacing = spacing;
        Changed();
    }
}

void Text::SetSupportRichText(bool value) {
    if (value != m_richText) {
        m_richText = value;
        Changed();
    }
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    if (mode != m_horizontalOverflow) {
        m_horizontalOverflow = mode;
        Changed();
    }
}

void Text::SetQuadPerCharacter(bool value) {
    if (value != m_quadPerCharacter) {
        m_quadPerCharacter = value;
        // The layout is affected as well: placeholder tags are recognised only in this mode, and
        // take other room than their plain text would.
        Changed();
    }
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    if (mode != m_verticalOverflow) {
        m_verticalOverflow = mode;
        Changed();
    }
}

// Uses the text's own font size; a size tag does not make its line higher.
float Text::lineHeight() const {
    return m_font->GetLineHeight(m_fontSize) * m_lineSpacing;
}

float Text::preferredWidth() const {
    const auto glyphs = Parse(m_text, StyleOf(*this));
    float widest = 0.0f;
    for (const Line& line : Break(glyphs, false, 0.0f)) {
        widest = std::max(widest, line.width);
    }
    return widest;
}

// Depends on the rectangle's current width when wrapping, so the width has to be settled before
// this is asked. Three lines of 16 give 48.
float Text::preferredHeight() const {
    const auto glyphs = Parse(m_text, StyleOf(*this));
    const RectTransform* rt = rectTransform();
    const float width = rt != nullptr ? rt->size().x : 0.0f;
    const auto lines = Break(glyphs, m_horizontalOverflow == HorizontalWrapMode::Wrap, width);
    return static_cast<float>(lines.size()) * lineHeight();
}

std::vector<Line> Text::ShownLines(const std::vector<Glyph>& glyphs, float width,
                                   float height) const {
    auto lines = Break(glyphs, m_horizontalOverflow == HorizontalWrapMode::Wrap, width);
    if (m_verticalOverflow == VerticalWrapMode::Truncate) {
        const float lh = lineHeight();
        // Drops whole lines from the end until the block fits. With a height of 50 and lines of
        // 20, three lines need 60, so two remain. A rectangle lower than one line shows nothing.
        while (!lines.empty() && static_cast<float>(lines.size()) * lh > height + 1e-3f) {
            lines.pop_back();
        }
    }
    return lines;
}

std::vector<std::string> Text::GetLines() const {
    const auto glyphs = Parse(m_text, StyleOf(*this));
    const RectTransform* rt = rectTransform();
    const glm::vec2 size = rt != nullptr ? rt->size() : glm::vec2(0.0f);
    const auto lines = ShownLines(glyphs, size.x, size.y);
    std::vector<std::string> out;
    for (const Line& line : lines) {
        std::string s;
        for (size_t k = line.begin; k < line.end; ++k) {
            // Copies the source bytes of each glyph, so applied style tags vanish while a
            // placeholder contributes its full tag.
            s.append(m_text, glyphs[k].byteStart, glyphs[k].byteLength);
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::shared_ptr<Texture> Text::mainTexture() const {
    return m_font->texture();
}

void Text::PrepareToDraw() {
    // Texture coordinates in the mesh are good only for the atlas generation they were built with.
    // This just marks the vertices; the rebuild in OnPopulateMesh records the new generation.
    if (m_font->isDynamic() && m_font->atlasGeneration() != m_atlasGeneration) {
        SetVerticesDirty();
    }
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    if (m_font->isDynamic()) {
        // A glyph texture that starts over while this mesh is built leaves the glyphs placed
        // before it stale: build again (once is enough, it is empty then).
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int generation = m_font->atlasGeneration();
            // A second attempt must start empty, or its quads would be added after the stale ones.
            vh.Clear();
            PopulateGlyphs(vh);
            // Remembered for PrepareToDraw, which compares it with the font's generation.
            m_atlasGeneration = m_font->atlasGeneration();
            if (m_atlasGeneration == generation) {
                break;
            }
        }
        return;
    }
    const Rect r = rectTransform()->rect();
    const auto glyphs = Parse(m_text, StyleOf(*this));
    const auto lines = ShownLines(glyphs, r.width, r.height);
    const float lh = lineHeight();
    // Anchors count row by row, three to a row: 5 gives column 5 % 3 = 2, the right edge, and row
    // 5 / 3 = 1, the middle.
    const int a = static_cast<int>(m_alignment);
    const float column = static_cast<float>(a % 3) * 0.5f;  // 0 left, 0.5 centre, 1 right
    const float row = static_cast<float>(a / 3) * 0.5f;     // 0 upper, 0.5 middle, 1 lower
    const float blockHeight = static_cast<float>(lines.size()) * lh;
    // y grows upwards. A rectangle 100 high with a block of 40 and row 0.5 starts 30 below the
    // upper edge. A block taller than the rectangle makes the difference negative and sticks out
    // above by the same rule.
    float top = r.yMax() - (r.height - blockHeight) * row;
    QuadSink sink(vh, m_quadPerCharacter, glyphs.size(), color());
    // Stands in when there are no lines; otherwise the first line replaces it with its aligned
    // start.
    glm::vec2 start(r.xMin(), top - lh);
    for (const Line& line : lines) {
        float x = r.xMin() + (r.width - line.width) * column;
        if (&line == &lines.front()) {
            start = {x, top - lh};
        }
        for (size_t k = line.begin; k < line.end; ++k) {
            const Glyph& g = glyphs[k];
            const float high = g.placeholder ? top - lh + g.quadHeight : top;
            const UIVertex quad[4] = {
                {{x, top - lh, 0.0f}, g.color, {0.0f, 0.0f}},
                {{x, high, 0.0f}, g.color, {0.0f, 1.0f}},
                {{x + g.advance, high, 0.0f}, g.color, {1.0f, 1.0f}},
                {{x + g.advance, top - lh, 0.0f}, g.color, {1.0f, 0.0f}},
            };
            // Advanced before Add, so that the pen handed over lies after this glyph.
            x += g.advance;
            sink.Add(k, quad, {x, top - lh});
        }
        top -= lh;
    }
    sink.Finish(m_text, glyphs, ShownEnd(lines), start);
}

// Places glyph pictures on a baseline instead of filling cells. Fetching pictures can make the
// font's texture start over, so OnPopulateMesh has to compare generations around this call.
void Text::PopulateGlyphs(VertexHelper& vh) {
    const Rect r = rectTransform()->rect();
    const auto glyphs = Parse(m_text, StyleOf(*this));
    const auto lines = ShownLines(glyphs, r.width, r.height);
    const float lh = lineHeight();
    const Canvas* owner = canvas();
    const float pixelsPerUnit = owner != nullptr ? owner->scaleFactor() : 1.0f;
    const int a = static_cast<int>(m_alignment);
    const float column = static_cast<float>(a % 3) * 0.5f;
    const float row = static_cast<float>(a / 3) * 0.5f;
    const float blockHeight = static_cast<float>(lines.size()) * lh;
    const float ascent = m_font->GetAscent(m_fontSize);
    float top = r.yMax() - (r.height - blockHeight) * row;
    QuadSink sink(vh, m_quadPerCharacter, glyphs.size(), color());
    glm::vec2 start(r.xMin(), top - ascent);
    Font::GlyphQuad q;
    for (const Line& line : lines) {
        float x = r.xMin() + (r.width - line.width) * column;
        // Taken from the text's own size, so glyphs of other sizes in the line share one baseline.
        const float baseline = top - ascent;
        if (&line == &lines.front()) {
            start = {x, baseline};
        }
        for (size_t k = line.begin; k < line.end; ++k) {
            const Glyph& g = glyphs[k];
            // The shaping offset moves only this glyph's picture; next leaves it out, so it does
            // not add up along the line.
            const glm::vec2 pen{x + g.offset.x, baseline + g.offset.y};
            const glm::vec2 next{x + g.advance, baseline};
            if (g.placeholder) {
                const float right = pen.x + g.advance;
                const float high = pen.y + g.quadHeight;
                const UIVertex quad[4] = {
                    {{pen.x, pen.y, 0.0f}, g.color, {0.0f, 0.0f}},
                    {{pen.x, high, 0.0f}, g.color, {0.0f, 1.0f}},
                    {{right, high, 0.0f}, g.color, {1.0f, 1.0f}},
                    {{right, pen.y, 0.0f}, g.color, {1.0f, 0.0f}},
                };
                sink.Add(k, quad, next);
            } else if (g.drawn && m_font->GetGlyphQuad(g.glyph, g.size, pixelsPerUnit, q)) {
                // The picture's bounds are relative to the pen: with the pen at x = 10, bounds
                // from 1 to 7 cover 11 to 17.
                const UIVertex quad[4] = {
                    {{pen.x + q.min.x, pen.y + q.min.y, 0.0f}, g.color, {q.uvMin.x, q.uvMin.y}},
                    {{pen.x + q.min.x, pen.y + q.max.y, 0.0f}, g.color, {q.uvMin.x, q.uvMax.y}},
                    {{pen.x + q.max.x, pen.y + q.max.y, 0.0f}, g.color, {q.uvMax.x, q.uvMax.y}},
                    {{pen.x + q.max.x, pen.y + q.min.y, 0.0f}, g.color, {q.uvMax.x, q.uvMin.y}},
                };
                sink.Add(k, quad, next);
            } else {
                // Nothing to see (a space): a quad without area keeps one quad a character.
                const UIVertex corner{{pen.x, pen.y, 0.0f}, g.color, {0.0f, 0.0f}};
                const UIVertex quad[4] = {corner, corner, corner, corner};
                sink.Add(k, quad, next);
            }
            x += g.advance;
        }
        top -= lh;
    }
    sink.Finish(m_text, glyphs, ShownEnd(lines), start);
}

// Assigns the fields directly, without the setters and their marking. A missing entry keeps the
// current value.
void Text::ReadFields(const TemplateReader& reader) {
    Graphic::ReadFields(reader);
    m_text = reader.GetString("text", m_text);
    if (reader.Has("font")) {
        const std::string name = reader.GetString("font");
        // An empty name selects the default font, while a missing entry keeps the current one.
        m_font = name.empty() ? Font::GetDefault() : Font::Get(name);
    }
    m_fontSize = std::max(1, reader.GetInt("fontSize", m_fontSize));
    const int style = reader.GetInt("fontStyle", static_cast<int>(m_fontStyle));
    // Numbers outside the enum keep the old style; alignment below is treated alike.
    m_fontStyle = style >= 0 && style <= 3 ? static_cast<FontStyle>(style) : m_fontStyle;
    const int alignment = reader.GetInt("alignment", static_cast<int>(m_alignment));
    m_alignment =
        alignment >= 0 && alignment <= 8 ? static_cast<TextAnchor>(alignment) : m_alignment;
    m_lineSpacing = reader.GetFloat("lineSpacing", m_lineSpacing);
    m_richText = reader.GetBool("richText", m_richText);
    // Here any number other than 1 means Wrap, rather than keeping the old mode; the vertical mode
    // likewise falls back to Truncate.
    m_horizontalOverflow =
        reader.GetInt("horizontalOverflow", static_cast<int>(m_horizontalOverflow)) == 1
            ? HorizontalWrapMode::Overflow
            : HorizontalWrapMode::Wrap;
    m_verticalOverflow =
        reader.GetInt("verticalOverflow", static_cast<int>(m_verticalOverflow)) == 1
            ? VerticalWrapMode::Overflow
            : VerticalWrapMode::Truncate;
}

void Text::WriteFields(TemplateWriter& writer) const {
    Graphic::WriteFields(writer);
    writer.SetString("text", m_text);
    writer.SetString("font", m_font->name());
    writer.SetInt("fontSize", m_fontSize);
    writer.SetInt("fontStyle", static_cast<int>(m_fontStyle));
    writer.SetInt("alignment", static_cast<int>(m_alignment));
    writer.SetFloat("lineSpacing", m_lineSpacing);
    writer.SetBool("richText", m_richText);
    writer.SetInt("horizontalOverflow", static_cast<int>(m_horizontalOverflow));
    writer.SetInt("verticalOverflow", static_cast<int>(m_verticalOverflow));
}

}  // namespace engine
