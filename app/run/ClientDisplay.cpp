/*
 * Switches text to a system font and, when asked, configures snapshots.
 */
#include "app/run/ClientDisplay.h"

#include "engine/log/Log.h"
#include "engine/ui/Font.h"

bool SetUpClientDisplay(const std::optional<engine::Snapshot::Settings>& snapshots,
                        std::string* error) {
    std::string why;
    if (!engine::Font::UseSystemFont(&why)) {
        if (snapshots) {
            if (error != nullptr) {
                *error = why;
            }
            return false;
        }
        engine::Log::Warning("Font: {}; texts measure with fixed metrics", why);
    }
    // Without the font this is reached only when no snapshots are wanted, so Configure runs only
    // with the font in place.
    return !snapshots || engine::Snapshot::Configure(*snapshots, error);
}
