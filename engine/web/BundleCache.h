#pragma once

#include <string>

#include "engine/core/Hash128.h"

namespace engine {

/// The folder of cached bundle downloads inside the persistent data folder.
class BundleCache {
public:
    /// "<persistent data folder>/BundleCache"; empty when there is no persistent folder.
    static std::string folder();
    /// A copy of this URL (without its query) and version is there; it is checked when used.
    static bool IsCached(const std::string& url, Hash128 version);
    /// Removes every cached bundle; false when something could not be removed.
    static bool ClearCache();
};

}  // namespace engine
