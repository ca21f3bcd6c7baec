#pragma once

#include <array>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

/// Builders of rich text colour tags.
class UguiTextTool {
public:
    UguiTextTool() = delete;

    /// Colours (hex, no '#') of the quality levels 0 to 10.
    static const std::array<std::string, 11>& defaultQuality();

    /// The content in its quality's colour; a quality outside 0 to 10 gives
    /// "<color=#quality_overflow</color>" without the content.
    static std::string QualityText(std::string_view content, int quality);
    /// The content in the colour (channels 0 to 1) as RRGGBB, upper-case hex.
    static std::string ColorText24(std::string_view content, const glm::vec4& color);
    /// The same with alpha: RRGGBBAA.
    static std::string ColorText32(std::string_view content, const glm::vec4& color);
    /// Appends the closing tags that openings of <color, <b, <i and <size lack, in that order
    /// of kinds.
    static std::string FixRichText(std::string_view sources);
    /// Lines become columns: one line a character position, holding that character of every
    /// line (a space where a line is shorter), each line ended by a line break.
    static std::string ConvertToVerticalWord(std::string_view content);
};
