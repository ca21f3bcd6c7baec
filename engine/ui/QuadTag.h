#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine {

/// An inline picture placeholder in rich text: <quad name=N size=H width=F/>, the name
/// any text (the shortest that lets the rest of the tag match, line breaks included), the
/// numbers decimal ("12", "0.5", ".5"), each optionally followed by "%", which is ignored.
struct QuadTag {
    /// Bytes from the '<' to the closing '>' included.
    size_t length = 0;
    std::string_view name;
    /// Height of the picture in canvas units, 0 to kMaxQuadSize.
    float size = 0.0f;
    /// Width of the picture as a factor of its height, 0 to kMaxQuadSize.
    float width = 0.0f;
};

/// Larger numbers are read as this, so a picture never makes a layout of infinities.
inline constexpr float kMaxQuadSize = 4096.0f;

/// The placeholder starting at text[pos], or none.
std::optional<QuadTag> MatchQuadTag(std::string_view text, size_t pos);

/// A decimal as the placeholder tag writes it (digits, at most one '.', a digit last, then
/// an optional '%'), or none.
std::optional<float> ParseQuadNumber(std::string_view value);

}  // namespace engine
