#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "startup/release/ReleaseFiles.h"

/// The document the client fetches before anything else: per platform and client main
/// version, a forced upgrade, a maintenance window, the resource version to load and a
/// defines text for the scripts. Held for the start-up sequence; the building operations
/// serve the tools that write it.
///
/// Numbers are read through their text form: a number, or a string of digits, that parses
/// as a signed 64-bit decimal counts; anything else reads as 0 (texts as empty).
class StartupManifest {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* ManifestFile = ReleaseFiles::StartupManifest;
    static constexpr const char* KeyMaintenance = "maintenance_dict";
    static constexpr const char* KeyUpgrade = "upgrade_dict";
    static constexpr const char* KeyMinVer = "minVer";
    static constexpr const char* KeyUrl = "url";
    static constexpr const char* KeyResource = "resource_dict";
    static constexpr const char* KeyDefine = "define_dict";
    static constexpr const char* KeyAll = "all";
    static constexpr char KeySep = '$';

    /// true only when the root is an object holding the four member objects. The members
    /// found before a missing or mistyped one stay set.
    static bool Deserialize(std::string_view text);
    static bool IsValid();
    static void Clear();

    /// Seconds since 1970-01-01 UTC; the "0" entry when the version's is 0 and
    /// fallbackDefault is set (for versions above 0).
    static uint32_t GetMaintenance(int version, bool fallbackDefault);
    static int GetUpgradeMinVersion(std::string_view platform);
    static std::string GetUpgradeUrl(std::string_view platform);
    /// platform$gameVersion, then platform$0, then all$0 (with fallbackDefault).
    static int GetResourceVersion(std::string_view platform, int gameVersion, bool fallbackDefault);
    static std::string GetDefine(std::string_view platform, int gameVersion, bool fallbackDefault);

    static std::vector<std::string> GetMaintenanceEnumerator();
    static std::vector<std::string> GetUpgradeEnumerator();
    static std::vector<std::string> GetResourceEnumerator();
    static std::vector<std::string> GetDefineEnumerator();

    /// An empty document with all$0 resource version 0 and an empty all$0 define.
    static void CreateEmpty();
    /// The document as JSON text; empty when none is held.
    static std::string Serialize();
    static void AddMaintenance(int version, int64_t timestamp);
    static void RemoveMaintenance(int version);
    static void AddUpgrade(std::string_view platform, int minVersion, std::string_view url);
    static void RemoveUpgrade(std::string_view platform);
    static void AddResource(std::string_view platform, int gameVersion, int64_t resVersion);
    static void RemoveResource(std::string_view platform, int gameVersion);
    static void AddDefine(std::string_view platform, int gameVersion, std::string_view define);
    static void RemoveDefine(std::string_view platform, int gameVersion);
};
