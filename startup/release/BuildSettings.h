#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// Settings that a release is built with: where the resource server is, and the secrets
/// shared between the packer and the client. They come from a settings file (JSON) given
/// at start or to the packer; each has a development default, and none is ever logged.
///
///     {"resourceHost": "127.0.0.1:8080", "scriptKey": "<32 hex digits>",
///      "maintenanceSkipCode": "159753", "scramblerCorrected": 7,
///      "crashReportAppId": "0000000000", "fetchTimeoutSeconds": 30,
///      "bundleStallSeconds": 30}
struct BuildSettings {
    /// Host (and port) of the resource server.
    std::string resourceHost = "127.0.0.1:8080";
    /// The 16-byte key script files are enciphered with.
    std::array<uint8_t, 16> scriptKey{'v', 'e', 'l', 'd', 'o', 'r', '-', 'd',
                                      'e', 'v', '-', 'k', 'e', 'y', '!', '!'};
    /// Up to six digits, 1 to 9 (the tap grid has no 0), that skip a maintenance wait when
    /// tapped in.
    std::string maintenanceSkipCode = "159753";
    /// The byte scrambler's addend, shared with the tool that protects built-in files.
    int scramblerCorrected = 7;
    /// Ten hex digits naming the application to the crash-report service.
    std::string crashReportAppId = "0000000000";
    /// Real seconds the start-up gives each of its small fetches (the startup manifest, the
    /// version file, the bundle manifest and the size file) before it stops.
    double fetchTimeoutSeconds = 30.0;
    /// Real seconds without a byte after which a bundle download stops.
    double bundleStallSeconds = 30.0;

    /// The settings in force for the current client (the defaults until Set).
    static const BuildSettings& current();
    static void Set(BuildSettings settings);

    /// Reads a settings file over the defaults; members it does not name keep theirs.
    /// std::nullopt, with the reason in *error, for a file that cannot be read or whose
    /// members have the wrong form. The reason never quotes a secret's value.
    static std::optional<BuildSettings> Load(const std::string& path, std::string* error);
    static std::optional<BuildSettings> Parse(const std::string& text, std::string* error);
};
