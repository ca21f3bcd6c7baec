/*
 * Writes the Lua text that loads the game's Main module, fills in its fields and starts its Main
 * function as a coroutine. Build mixes the constants of the C++ Main class with this struct's
 * fields, passing the struct's texts through EscapeLuaString.
 */
#include "startup/sequence/BootstrapChunk.h"

#include <fmt/format.h>

#include "startup/sequence/Main.h"

std::string BootstrapChunk::EscapeLuaString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because where char is signed the bytes of UTF-8 text above 0x7f would be
        // negative and be taken for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            // A raw line break inside a single-quoted Lua string is a syntax error.
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    // Three digits, so a digit that follows cannot join the escape.
                    out += fmt::format("\\{:03d}", byte);
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string BootstrapChunk::Build() const {
    // Order matters: m must exist before its fields are set, and the coroutine starts last so that
    // it finds them filled. TestByLocalUrl goes in unquoted, so its text "nil" becomes the Lua
    // value nil.
    const std::string lines[] = {
        fmt::format("TestByLocalUrl = {}", Main::TestByLocalUrl),
        "local m = require('Main')",
        "m.startLoadingProcess = 0.7",
        fmt::format("m.mainVersion = {}", Main::MainVersion),
        fmt::format("m.buildVersion = {}", Main::BuildVersion),
        fmt::format("m.resourceVersion = '{}'", EscapeLuaString(patchVersion)),
        fmt::format("m.resourceHost = '{}'", EscapeLuaString(resourceHost)),
        fmt::format("m.projectFolder = '{}'", Main::ProjectFolder),
        fmt::format("m.startupDefines = '{}'", EscapeLuaString(startupDefines)),
        fmt::format("m.isBigEndian = {}", isBigEndian ? "True" : "False"),
        fmt::format("m.fullRes = {}", Main::fullRes),
        "coroutine.start(m.Main)",
    };
    constexpr std::string_view kIndent = "        ";
    std::string chunk = "\r\n";
    for (const std::string& line : lines) {
        chunk += kIndent;
        chunk += line;
        chunk += "\r\n";
    }
    chunk += kIndent;
    return chunk;
}
