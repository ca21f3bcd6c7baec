#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Turns a relative path that came from outside (a bundle name in the server's manifest)
/// into a path inside the persistent data folder, or refuses it.
class PersistentPath {
public:
    PersistentPath() = delete;

    /// "" when the path may be used, otherwise why not: it must begin with "assets/", and
    /// must not be absolute or contain "..", a backslash or a zero byte.
    static std::string Check(std::string_view relativePath);
    /// Persistent data folder + "/" + relativePath; std::nullopt with the reason in *error
    /// when Check refuses it or no persistent data folder is set.
    static std::optional<std::string> Resolve(std::string_view relativePath,
                                              std::string* error = nullptr);
    /// The text with its control bytes written as "\xNN", so a log line stays one line.
    static std::string Printable(std::string_view text);
};
