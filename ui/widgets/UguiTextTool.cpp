/*
 * Builds and repairs rich text strings without keeping any state apart from one constant colour
 * table. The colour builders turn a quality level or a colour vector into hex digits and wrap the
 * content through ColorTag. FixRichText balances tags by counting them, and ConvertToVerticalWord
 * transposes lines into columns by whole characters, so multi-byte UTF-8 text is not split.
 */
#include "ui/widgets/UguiTextTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/TextChars.h"

namespace {

std::string ColorTag(std::string_view hex, std::string_view content) {
    std::string out;
    // The 17 is the fixed part of the result: 8 characters before the hex digits, 1 after them and
    // 8 for the closing tag.
    out.reserve(hex.size() + content.size() + 17);
    out.append("<color=#").append(hex).append(">").append(content).append("</color>");
    return out;
}

void AppendByte(std::string& out, float channel) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // NaN is replaced first, because clamp would let it through and lround has no defined result
    // for it. A channel of 0.5 gives 127.5, which rounds to 128 and is written as 80.
    const float clamped = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
    const auto value = static_cast<unsigned>(std::lround(clamped * 255.0f));
    out.push_back(kHex[(value >> 4) & 0xF]);
    out.push_back(kHex[value & 0xF]);
}

// Counts matches that do not overlap, since each search resumes after the previous match. The
// searched text must not be empty, or the position would never advance.
size_t Occurrences(std::string_view text, std::string_view what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// The text's characters (UTF-8 code points, as the text component counts them).
std::vector<std::string_view> Characters(std::string_view line) {
    // The pieces are views into line, not copies, so they are valid only while the text behind it
    // lives.
    std::vector<std::string_view> out;
    size_t length = 1;
    for (size_t i = 0; i < line.size(); i += length) {
        engine::DecodeTextChar(line, i, length);
        out.push_back(line.substr(i, length));
    }
    return out;
}

}  // namespace

const std::array<std::string, 11>& UguiTextTool::defaultQuality() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<std::string, 11> kQuality = {
        "ffffff", "45dd45",    "0088ff",    "dd66ff",    "ff8b0f",   "ffff00",
        "ff0000", "undefine1", "undefine2", "undefine3", "undefine4"};
    return kQuality;
}

std::string UguiTextTool::QualityText(std::string_view content, int quality) {
    // The limit comes from the table's size, and the check runs before the cast to size_t, where a
    // negative quality would become a huge index.
    if (quality < 0 || quality >= static_cast<int>(defaultQuality().size())) {
        return "<color=#quality_overflow</color>";
    }
    return ColorTag(defaultQuality()[static_cast<size_t>(quality)], content);
}

// Alpha is ignored. Red 1, green 0.5 and blue 0 give FF8000.
std::string UguiTextTool::ColorText24(std::string_view content, const glm::vec4& color) {
    std::string hex;
    AppendByte(hex, color.r);
    AppendByte(hex, color.g);
    AppendByte(hex, color.b);
    return ColorTag(hex, content);
}

std::string UguiTextTool::ColorText32(std::string_view content, const glm::vec4& color) {
    std::string hex;
    AppendByte(hex, color.r);
    AppendByte(hex, color.g);
    AppendByte(hex, color.b);
    AppendByte(hex, color.a);
    return ColorTag(hex, content);
}

std::string UguiTextTool::FixRichText(std::string_view sources) {
    struct Pair {
        std::string_view open;
        std::string_view close;
        std::string_view closing;
    };
    // Openings are matched without their final bracket so that tags carrying a value, such as a
    // colour or a size, count too. The slash in a closing tag keeps it from being counted as an
    // opening.
    static constexpr Pair kPairs[] = {{"<color", "/color>", "</color>"},
                                      {"<b", "/b>", "</b>"},
                                      {"<i", "/i>", "</i>"},
                                      {"<size", "/size>", "</size>"}};
    std::string out(sources);
    for (const Pair& pair : kPairs) {
        const size_t opened = Occurrences(sources, pair.open);
        const size_t closed = Occurrences(sources, pair.close);
        // Starting at the closed count adds just the difference: three openings and one closing
        // append two tags. Surplus closings append nothing.
        for (size_t k = closed; k < opened; ++k) {
            out.append(pair.closing);
        }
    }
    return out;
}

std::string UguiTextTool::ConvertToVerticalWord(std::string_view content) {
    std::vector<std::vector<std::string_view>> lines;
    size_t longest = 0;
    for (size_t start = 0;;) {
        const size_t end = content.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length back to the end of
        // the content. Text ending in a line break yields an empty last line, which becomes a
        // column of spaces.
        lines.push_back(Characters(content.substr(start, end - start)));
        longest = std::max(longest, lines.back().size());
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    std::string out;
    out.reserve(content.size() * 2 + longest);
    // Lines "ab" and "c" give "ac", then "b" followed by a space. Empty content has a longest line
    // of 0 and returns an empty string.
    for (size_t p = 0; p < longest; ++p) {
        for (const auto& line : lines) {
            if (p < line.size()) {
                out.append(line[p]);
            } else {
                out.push_back(' ');
            }
        }
        out.push_back('\n');
    }
    return out;
}
