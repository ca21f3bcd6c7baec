#pragma once

#include <string>
#include <vector>

namespace engine {

/// Pictures of the screen as a person would see it, drawn by the software renderer from the
/// scene, cameras, materials and canvases, and written as PNG files named by frame and game
/// time (docs/snapshots.md). Per client; main thread.
class Snapshot {
public:
    struct Settings {
        std::string folder;
        /// Game seconds between snapshots; 0 or less: only when asked.
        double every = 0.0;
        /// The screen's size from now on; 0 keeps it.
        int width = 0;
        int height = 0;
    };

    /// Starts writing snapshots into the folder (made when missing). Texts need the font
    /// that covers Chinese: false, with the reason, when there is none or the folder cannot
    /// be made.
    static bool Configure(const Settings& settings, std::string* error = nullptr);
    static bool enabled();
    static const std::string& folder();
    /// Asks for a snapshot at the end of this frame (the next one, between frames), once the
    /// UI is up to date; the path it will be written to, named by the frame and time now (the
    /// label, letters, digits, '-' and '_' only, ends the file name), or empty when
    /// snapshots are off.
    static std::string Take(const std::string& label = {});
    /// The runtime's call at the end of each frame's UI update: draws and writes what is due.
    static void OnFrameEnd();
    /// Every file written so far, in order.
    static const std::vector<std::string>& written();
};

}  // namespace engine
