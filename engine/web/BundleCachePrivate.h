#pragma once

#include <cstdint>
#include <span>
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
/// "" when the bytes are a whole, undamaged bundle file whose CRC is crc (when crc is not 0)
/// or whose content hash is version (when crc is 0); otherwise why not. Checks the
/// signature, the header's file size and the CRC over the whole file, so a copy that passes
/// holds the content its stored hash names. Pure: any thread.
std::string CheckBundleBytes(std::span<const uint8_t> bytes, const Hash128& version, uint32_t crc);

}  // namespace engine
