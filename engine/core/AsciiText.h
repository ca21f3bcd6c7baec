#pragma once

#include <string>
#include <string_view>

namespace engine {

/// ASCII text helpers that ignore the process locale: what the C library's classification
/// and case mapping give in the "C" locale. Bytes outside ASCII are left as they are.
class AsciiText {
public:
    AsciiText() = delete;

    /// Space and \t \n \v \f \r.
    static constexpr std::string_view kSpace = " \t\n\v\f\r";
    /// Space and tab: the optional white space around HTTP header fields.
    static constexpr std::string_view kBlank = " \t";

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static char Lower(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static std::string Lower(std::string_view text);
    /// Equal when both are the same in lower case.
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
    /// text without the characters of chars at either end.
    static std::string_view Trim(std::string_view text, std::string_view chars = kSpace);
};

}  // namespace engine
