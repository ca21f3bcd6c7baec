#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

namespace textlayout {
struct Glyph;
struct Line;
}  // namespace textlayout

/// A text in its rectangle. Measured by its font: runs of one size are shaped (a fixed font
/// advances each character fontSize × 0.5; a line is the font's line height × lineSpacing
/// high). Lines break at '\n' and, with wrapping, before a character that would pass the
/// rectangle's width (at the last space of the line when there is one; that space is
/// dropped). With truncation only the lines that fit the rectangle's height are kept. The
/// block is placed by alignment. Rich text tags <b>, <i>, <color=#rrggbb[aa] or name>,
/// <size=n> (and their closing tags) take no room; <size> changes the size, <color> the
/// vertex colour (bold and italic are drawn regular); other text in angle brackets is shown
/// as it is. The mesh holds a quad (4 vertices) per shown character, spaces included, line
/// breaks not: with a fixed font the character's cell; with a drawn font the glyph's
/// picture in the font's texture (a quad without area for a character with none), placed
/// on the line's baseline and drawn at the canvas's pixels per unit.
///
/// With quadPerCharacter the mesh holds a quad for every code point of the text instead, in
/// string order, each top-left, top-right, bottom-right, bottom-left: tags, line breaks and
/// the spaces a wrap drops get a quad without area at the pen, and a rich placeholder tag
/// <quad name=… size=h width=f/> (QuadTag.h) takes h × f of its line and draws one quad,
/// h high from the baseline, for its first character. Characters cut by truncation get none.
class Text : public Graphic, public ILayoutElement {
    ENGINE_COMPONENT(Text)

public:
    enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
    enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
    enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

    /// UTF-8.
    const std::string& text() const { return m_text; }
    virtual void SetText(std::string text);
    /// Never null: a text without a font uses the default one.
    const std::shared_ptr<Font>& font() const { return m_font; }
    void SetFont(std::shared_ptr<Font> font);
    const std::string& fontName() const { return m_font->name(); }
    int fontSize() const { return m_fontSize; }
    /// At least 1.
    void SetFontSize(int size);
    FontStyle fontStyle() const { return m_fontStyle; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return m_alignment; }
    void SetAlignment(TextAnchor alignment);
    float lineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(float spacing);
    bool supportRichText() const { return m_richText; }
    void SetSupportRichText(bool value);
    HorizontalWrapMode horizontalOverflow() const { return m_horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode verticalOverflow() const { return m_verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    bool quadPerCharacter() const { return m_quadPerCharacter; }
    void SetQuadPerCharacter(bool value);

    /// Canvas units of one line.
    float lineHeight() const;
    /// The lines as shown in the current rectangle (UTF-8, tags removed).
    std::vector<std::string> GetLines() const;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0.0f; }
    /// The widest line without wrapping.
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1.0f; }
    float minHeight() const override { return 0.0f; }
    /// All lines, wrapped at the current width (not truncated).
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return 0; }

    /// The font's glyph texture; nullptr for a fixed font.
    std::shared_ptr<Texture> mainTexture() const override;
    /// Marks the mesh out of date when the font's texture has moved since it was built.
    void PrepareToDraw() override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    void Changed();
    void PopulateGlyphs(VertexHelper& vh);
    /// The lines shown in a rectangle of that size: wrapped and truncated as set.
    std::vector<textlayout::Line> ShownLines(const std::vector<textlayout::Glyph>& glyphs,
                                             float width, float height) const;

    std::string m_text;
    std::shared_ptr<Font> m_font = Font::GetDefault();
    int m_fontSize = 14;
    FontStyle m_fontStyle = FontStyle::Normal;
    TextAnchor m_alignment = TextAnchor::UpperLeft;
    float m_lineSpacing = 1.0f;
    bool m_richText = true;
    HorizontalWrapMode m_horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_verticalOverflow = VerticalWrapMode::Truncate;
    bool m_quadPerCharacter = false;
    int m_atlasGeneration = -1;
};

}  // namespace engine
