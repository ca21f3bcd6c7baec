// The startup manifest reader and every look-up on arbitrary text; whatever it accepts
// serialises to a text it accepts again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log/Log.h"

#include "startup/release/StartupManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)s_quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The look-ups need an accepted manifest, and their results are dropped because only a crash
    // counts here.
    if (StartupManifest::Deserialize(text)) {
        (void)StartupManifest::GetMaintenance(101, true);
        (void)StartupManifest::GetUpgradeMinVersion("Android");
        (void)StartupManifest::GetUpgradeUrl("Android");
        (void)StartupManifest::GetResourceVersion("Android", 101, true);
        (void)StartupManifest::GetDefine("Android", 101, true);
        (void)StartupManifest::GetResourceEnumerator();
        // Serialize writes the manifest now loaded, so it runs before the second Deserialize
        // replaces it.
        const std::string written = StartupManifest::Serialize();
        if (!StartupManifest::Deserialize(written)) {
            std::abort();
        }
    }
    // The manifest is static and outlives the call, so it is cleared after a rejected text too;
    // otherwise one input could affect the next.
    StartupManifest::Clear();
    return 0;
}
