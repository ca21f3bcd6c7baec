/*
 * Decides whether a bundle name can be used in a release, giving the reason when it cannot. The
 * path rules come first, then the byte rules, then the comparison with the reserved names; the
 * first fault found is the one reported.
 */
#include "startup/release/ReleaseFiles.h"

#include <algorithm>

#include <fmt/format.h>

#include "startup/release/PersistentPath.h"

namespace ReleaseFiles {

std::string CheckBundleName(std::string_view name) {
    if (std::string why = PersistentPath::Check(name); !why.empty()) {
        return why;
    }
    const char* reason = nullptr;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            reason = "holds a control byte";
            break;
        }
        if (c == ',') {
            reason = "holds \",\", which separates the name in the hash and size files";
            break;
        }
    }
    // The own names are lower case; a case-folding file system would take any spelling.
    std::string lower(name);
    // Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const char* own : {StartupManifest, RemoteHash128File, RemoteSizeConfigFile,
                            PersistentHashFile, LocalHashFile, BuiltinResEncryptFile}) {
        // "assets/RES_LOCAL_HASH" folds to LocalHashFile and is refused here. Reserved names
        // without "assets/" have already failed the path check.
        if (reason == nullptr && lower == own) {
            reason = "is the name of one of the release's own files";
        }
    }
    if (reason == nullptr) {
        return {};
    }
    return fmt::format("Refused bundle name \"{}\": it {}", PersistentPath::Printable(name),
                       reason);
}

}  // namespace ReleaseFiles
