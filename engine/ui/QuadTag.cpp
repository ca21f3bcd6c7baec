#include "engine/ui/QuadTag.h"

#include <algorithm>
#include <charconv>

namespace engine {
namespace {

constexpr std::string_view kQuadOpen = "<quad name=";
constexpr std::string_view kQuadSize = " size=";
constexpr std::string_view kQuadWidth = " width=";
constexpr std::string_view kQuadClose = "/>";

bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '%';
}

// The number starting at text[pos], up to the first character a number cannot hold.
std::optional<float> NumberAt(std::string_view text, size_t pos, size_t& end) {
    end = pos;
    while (end < text.size() && IsNumberChar(text[end])) {
        ++end;
    }
    return ParseQuadNumber(text.substr(pos, end - pos));
}

}  // namespace

std::optional<float> ParseQuadNumber(std::string_view value) {
    if (!value.empty() && value.back() == '%') {
        value.remove_suffix(1);
    }
    if (value.empty() || value.back() < '0' || value.back() > '9') {
        return std::nullopt;
    }
    if (std::count(value.begin(), value.end(), '.') > 1 ||
        std::count(value.begin(), value.end(), '%') > 0) {
        return std::nullopt;
    }
    // Digits and one point only: long runs of digits cannot overflow a double's range
    // before the clamp below, so the value is read whole.
    double number = 0.0;
    double scale = 1.0;
    bool fraction = false;
    for (const char c : value) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        const double digit = c - '0';
        if (fraction) {
            scale *= 0.1;
            number += digit * scale;
        } else if (number < kMaxQuadSize) {
            number = number * 10.0 + digit;
        }
    }
    return static_cast<float>(std::min(number, static_cast<double>(kMaxQuadSize)));
}

std::optional<QuadTag> MatchQuadTag(std::string_view text, size_t pos) {
    if (text.substr(pos, kQuadOpen.size()) != kQuadOpen) {
        return std::nullopt;
    }
    const size_t nameStart = pos + kQuadOpen.size();
    // The name is lazy: try each " size=" after at least one character of name, in order.
    for (size_t at = text.find(kQuadSize, nameStart + 1); at != std::string_view::npos;
         at = text.find(kQuadSize, at + 1)) {
        size_t sizeEnd = 0;
        const auto size = NumberAt(text, at + kQuadSize.size(), sizeEnd);
        if (!size || text.substr(sizeEnd, kQuadWidth.size()) != kQuadWidth) {
            continue;
        }
        size_t widthEnd = 0;
        const auto width = NumberAt(text, sizeEnd + kQuadWidth.size(), widthEnd);
        if (!width || text.substr(widthEnd, kQuadClose.size()) != kQuadClose) {
            continue;
        }
        QuadTag tag;
        tag.length = widthEnd + kQuadClose.size() - pos;
        tag.name = text.substr(nameStart, at - nameStart);
        tag.size = *size;
        tag.width = *width;
        return tag;
    }
    return std::nullopt;
}

}  // namespace engine
