/*
 * Escapes bytes below 0x20 and DEL, so a newline becomes "%0A"; "%" itself passes unchanged, so
 * the result cannot be decoded reliably.
 */
#include "app/serve/PrintableText.h"

#include <fmt/format.h>

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20 and be
        // escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            printable += fmt::format("%{:02X}", byte);
        } else {
            printable += c;
        }
    }
    return printable;
}
