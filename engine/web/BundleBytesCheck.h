#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Hash128.h"

namespace engine {

/// "" when the bytes are a whole, undamaged bundle file whose CRC is crc (when crc is not 0)
/// or whose content hash is version (when crc is 0); otherwise why not. Checks the
/// signature, the header's file size and the CRC over the whole file, so a copy that passes
/// holds the content its stored hash names. Pure: any thread.
std::string CheckBundleBytes(std::span<const uint8_t> bytes, const Hash128& version, uint32_t crc);

}  // namespace engine
