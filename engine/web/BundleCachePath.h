#pragma once

#include <string>
#include <string_view>

#include "engine/core/Hash128.h"

namespace engine {

/// The URL as the cache keys it: without its query and fragment.
std::string BundleCacheUrlKey(std::string_view url);
/// Where the copy of this URL and version lives inside the cache folder:
/// "<folder>/<last path segment>-<16 hex digits of the key's hash>/<version>".
std::string BundleCachePath(const std::string& folder, std::string_view url,
                            const Hash128& version);

}  // namespace engine
