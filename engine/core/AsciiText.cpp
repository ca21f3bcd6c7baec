/*
 * Lower-cases, compares and trims text byte by byte, building on the single-character Lower.
 */
#include "engine/core/AsciiText.h"

#include <algorithm>

namespace engine {

std::string AsciiText::Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = Lower(c);
    }
    return lower;
}

bool AsciiText::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view AsciiText::Trim(std::string_view text, std::string_view chars) {
    const size_t begin = text.find_first_not_of(chars);
    if (begin == std::string_view::npos) {
        // An empty view at the end of text, so its pointer still belongs to the caller's buffer.
        return text.substr(text.size());
    }
    // For "  ab " begin is 2 and the last kept index 3, giving length 2.
    return text.substr(begin, text.find_last_not_of(chars) - begin + 1);
}

}  // namespace engine
