// The size-file reader on arbitrary text inside a real size-file bundle.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

#include "startup/release/AssetBundleFileInfo.h"

// The input becomes the one text asset of an in-memory bundle, so the parser meets a well-formed
// bundle whose content alone is arbitrary.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)s_quiet;
    engine::BundleWriter writer;
    if (!writer.Add(AssetBundleFileInfo::kSizeFileAsset, engine::AssetType::Text,
                    std::span<const uint8_t>(data, size))) {
        std::abort();
    }
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "res_sizecfg");
    if (!bundle) {
        std::abort();
    }
    // A new store for each input, so state kept there does not reach the next one.
    engine::StateStore state;
    engine::StateStore::Scope scope(state);
    AssetBundleFileInfo::ParseSizeFile(bundle.get());
    // The reader must have unloaded the bundle on return, also for text it rejects.
    if (!bundle->isUnloaded()) {
        std::abort();
    }
    return 0;
}
