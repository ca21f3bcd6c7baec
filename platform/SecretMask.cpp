#include "platform/SecretMask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsSecretKey(std::string_view word) {
    static constexpr std::array<std::string_view, 8> kKeys = {
        "token", "password", "passwd", "pwd", "secret", "ticket", "session", "sign"};
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kKeys.begin(), kKeys.end(),
                       [&](std::string_view key) { return lower.find(key) != std::string::npos; });
}

size_t SkipSpaces(std::string_view text, size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    return i;
}

// The end of a quoted value that starts at the quote at i (past its closing quote), or the
// text's end when it is never closed.
size_t QuotedEnd(std::string_view text, size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

size_t BareEnd(std::string_view text, size_t i) {
    static constexpr std::string_view kStops = ",&;}] \t\r\n";
    while (i < text.size() && kStops.find(text[i]) == std::string_view::npos) {
        ++i;
    }
    return i;
}

}  // namespace

// One pass over the text: a secret's key, an optional closing quote, ':' or '=', its value.
std::string MaskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsWordChar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) {
            ++end;
        }
        out.append(text.substr(i, end - i));
        const std::string_view word = text.substr(i, end - i);
        const bool openQuote = i > 0 && text[i - 1] == '"';
        i = end;
        if (!IsSecretKey(word)) {
            continue;
        }
        size_t j = i;
        // A quoted key is JSON: its masked value stays a JSON text.
        const bool jsonKey = openQuote && j < text.size() && text[j] == '"';
        if (jsonKey) {
            ++j;
        }
        j = SkipSpaces(text, j);
        if (j >= text.size() || (text[j] != ':' && text[j] != '=')) {
            continue;
        }
        j = SkipSpaces(text, j + 1);
        if (j >= text.size()) {
            continue;
        }
        out.append(text.substr(i, j - i));
        if (text[j] == '"') {
            out += "\"***\"";
            i = QuotedEnd(text, j);
        } else {
            const size_t valueEnd = BareEnd(text, j);
            if (valueEnd > j) {
                out += jsonKey ? "\"***\"" : "***";
            }
            i = valueEnd;
        }
    }
    return out;
}
