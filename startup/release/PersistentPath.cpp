/*
 * Vets a relative path as plain text and, if it passes, joins it to the persistent data folder.
 * Resolve relies on Check for the verdict, and Check quotes the path through Printable. The disk
 * is not consulted, so an accepted path need not exist.
 */
#include "startup/release/PersistentPath.h"

#include <fmt/format.h>

#include "engine/app/Application.h"

std::string PersistentPath::Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string PersistentPath::Check(std::string_view relativePath) {
    const char* reason = nullptr;
    if (relativePath.find('\0') != std::string_view::npos) {
        reason = "contains a zero byte";
    } else if (relativePath.find('\\') != std::string_view::npos) {
        reason = "contains a backslash";
    } else if (relativePath.find("..") != std::string_view::npos) {
        // Matches two dots anywhere, so "assets/a..b" is refused too.
        reason = "contains \"..\"";
    } else if (!relativePath.empty() && relativePath.front() == '/') {
        // "assets/" is 7 characters long; alone it names no file, while "assets/a" passes.
        reason = "is absolute";
    } else if (!relativePath.starts_with("assets/") || relativePath.size() == 7) {
        reason = "does not begin with \"assets/\"";
    }
    if (reason == nullptr) {
        return {};
    }
    return fmt::format("Refused persistent path \"{}\": it {}", Printable(relativePath), reason);
}

std::optional<std::string> PersistentPath::Resolve(std::string_view relativePath,
                                                   std::string* error) {
    std::string reason = Check(relativePath);
    const std::string& root = engine::Application::persistentDataPath();
    // A fault in the path is reported ahead of a missing folder.
    if (reason.empty() && root.empty()) {
        reason = "No persistent data folder is set";
    }
    if (!reason.empty()) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    }
    return root + "/" + std::string(relativePath);
}
