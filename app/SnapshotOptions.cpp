/*
 * Turns the snapshot options of a command line into engine settings. AddTo binds the fields to a
 * command, the parse fills them, and Resolve then checks them together, so it is meaningful only
 * after the parse.
 */
#include "app/SnapshotOptions.h"

#include <charconv>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

// The parser keeps references to these fields, so this object must outlive the parse.
void SnapshotOptions::AddTo(CLI::App& command) {
    command.add_option("--snapshot", folder,
                       "Write PNG pictures of the screen into this folder (docs/snapshots.md)");
    command.add_option("--snapshot-every", every,
                       "With --snapshot: a picture every this many seconds of game time "
                       "(default: only when a script asks)");
    command.add_option("--snapshot-size", size,
                       "With --snapshot: the screen's size as WxH (default 1280x720)");
}

bool SnapshotOptions::Resolve(std::optional<engine::Snapshot::Settings>& out,
                              std::string* error) const {
    out.reset();
    if (folder.empty()) {
        if (!size.empty() || every > 0.0) {
            *error = "--snapshot-every and --snapshot-size need --snapshot DIR";
            return false;
        }
        return true;
    }
    engine::Snapshot::Settings settings;
    settings.folder = folder;
    settings.every = every;
    if (!size.empty()) {
        const size_t x = size.find('x');
        int w = 0, h = 0;
        const char* end = size.data() + size.size();
        // Each number must use up its whole side of the x: 1280x720 gives 1280 and 720, while
        // 1280x720p fails. An empty or overflowing number leaves its 0 in place, which the range
        // check rejects.
        const bool parsed =
            x != std::string::npos &&
            std::from_chars(size.data(), size.data() + x, w).ptr == size.data() + x &&
            std::from_chars(size.data() + x + 1, end, h).ptr == end;
        if (!parsed || w < 16 || h < 16 || w > 8192 || h > 8192) {
            *error = fmt::format("--snapshot-size {}: not WxH with each side 16 to 8192", size);
            return false;
        }
        settings.width = w;
        settings.height = h;
    }
    out = settings;
    return true;
}
