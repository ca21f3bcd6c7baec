#pragma once

#include <string>
#include <string_view>

/// The Lua text that hands control to the game's module "Main" once start-up is over.
struct BootstrapChunk {
    std::string patchVersion;  ///< line 3 of the version file
    std::string resourceHost;
    std::string startupDefines;  ///< from the startup manifest
    bool isBigEndian = false;

    /// CR LF separated lines indented by eight spaces, with a CR LF first and eight spaces
    /// last. The texts go inside single-quoted Lua strings: they are escaped, so a server
    /// text can never become code; ordinary texts come out unchanged.
    std::string Build() const;

    /// text as the contents of a single-quoted Lua string.
    static std::string EscapeLuaString(std::string_view text);
};
