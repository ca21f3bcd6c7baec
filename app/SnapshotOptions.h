#pragma once

#include <optional>
#include <string>

#include "engine/render/Snapshot.h"

namespace CLI {
class App;
}

/// The snapshot options of the commands that run a client: --snapshot DIR,
/// --snapshot-every SECONDS, --snapshot-size WxH.
struct SnapshotOptions {
    std::string folder;
    double every = 0.0;
    std::string size;

    void AddTo(CLI::App& command);
    /// None without a folder; std::nullopt with the reason in *error for a size that is not
    /// WxH (each 16 to 8192).
    bool Resolve(std::optional<engine::Snapshot::Settings>& out, std::string* error) const;
};
