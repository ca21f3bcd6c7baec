#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Hash128.h"

#include "app/pack/ReleaseContent.h"

struct BuildSettings;

/// What one packed bundle became.
struct PackedBundle {
    std::string name;
    engine::Hash128 hash;
    int64_t size = 0;
    uint32_t crc = 0;
    bool builtin = false;
    /// Against the earlier release of a patch: "new", "changed" or "same"; "new" otherwise.
    std::string change = "new";
};

struct PackResult {
    std::filesystem::path serverDir;   ///< OUT/server/<project>/<version>/<platform>
    std::filesystem::path builtinDir;  ///< OUT/builtin
    std::vector<PackedBundle> bundles;
    std::vector<std::string> removed;  ///< bundles of the earlier release that are gone
    engine::Hash128 manifestHash;
    uint32_t manifestCrc = 0;
    uint32_t sizeFileCrc = 0;
    std::string versionFile;
};

/// Builds a whole release into a temporary folder beside the output and renames it into
/// place, so a failed or interrupted pack never leaves a half-written release under the
/// output name. An existing output is replaced only when it is an earlier packed release.
class ReleasePacker {
public:
    /// Names the file "release-info.json" at the root of every packed release; a patch reads
    /// it from the earlier release.
    static constexpr const char* kInfoFile = "release-info.json";

    explicit ReleasePacker(const BuildSettings& settings) : m_settings(settings) {}

    /// Progress lines ("bundle 3/40 assets/x.unity3d"), one per step.
    void SetProgress(std::function<void(const std::string&)> progress) {
        m_progress = std::move(progress);
    }

    /// With baseRelease, a patch: the earlier release's server tree and built-in folder are
    /// kept as they are and the new resource version must be greater than the earlier one.
    std::optional<PackResult> Pack(const std::filesystem::path& contentDir,
                                   const std::filesystem::path& outDir,
                                   const std::optional<std::filesystem::path>& baseRelease,
                                   std::string* error);

private:
    void Report(const std::string& line) const {
        if (m_progress) {
            m_progress(line);
        }
    }

    const BuildSettings& m_settings;
    std::function<void(const std::string&)> m_progress;
};
