// Both hash-file parsers on arbitrary text: no crash, and a parse that succeeds leaves a
// valid hash on every record it names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

#include "startup/release/AssetBundleFileInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)s_quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::StateStore state;
    engine::StateStore::Scope scope(state);
    const bool persistent = size > 0 && (data[0] & 1);
    persistent ? AssetBundleFileInfo::ParsePersistentHashFile(text)
               : AssetBundleFileInfo::ParseLocalHashFile(text);
    if (!AssetBundleFileInfo::GetLastError()) {
        for (const auto& name : AssetBundleFileInfo::names()) {
            const AssetBundleFileInfo* info = AssetBundleFileInfo::GetFileInfo(name);
            if (info == nullptr || !(persistent ? info->persistent : info->local).isValid()) {
                std::abort();
            }
        }
    }
    return 0;
}
