#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Hash128.h"

/// The five-line version file of a resource version on the server: the bundle manifest
/// bundle's hash, the download mode, the patch version text and the CRCs of the manifest
/// and size-file bundles. Lines are separated by single line feeds, none after the last.
struct ResourceVersionFile {
    /// Why a text is not a version file; the numbers are the start-up error codes.
    enum class Result : int {
        Ok = 0,
        NotFiveLines = 201,
        BadManifestHash = 202,
        BadManifestCrc = 203,
        BadSizeFileCrc = 204,
    };

    engine::Hash128 manifestHash;
    bool downloadWhenNeed = false;  ///< line 2 is exactly "1"
    std::string downloadMode;       ///< line 2 as written
    std::string patchVersion;
    uint32_t manifestCrc = 0;
    uint32_t sizeFileCrc = 0;

    /// Checks in line order and stops at the first fault; *out is only filled on Ok.
    static Result Parse(std::string_view text, ResourceVersionFile* out);
    /// An unsigned 32-bit decimal, digits only.
    static bool ParseCrc(std::string_view text, uint32_t& value);
    std::string ToString() const;
};
