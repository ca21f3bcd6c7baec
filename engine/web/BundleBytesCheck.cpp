/*
 * Decides whether a byte buffer is the bundle the caller asked for and returns the first reason it
 * is not. The tests build on each other: signature, room for the header, claimed size, checksum of
 * the content, and last the identity the caller expects.
 */
#include "engine/web/BundleBytesCheck.h"

#include <fmt/format.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleFormat.h"

namespace engine {

namespace {

using F = BundleFormat;

}  // namespace

std::string CheckBundleBytes(std::span<const uint8_t> bytes, const Hash128& version, uint32_t crc) {
    if (!AssetBundle::CheckHeader(bytes)) {
        return "not a bundle file (no VLDBNDL signature)";
    }
    // The reads below use fixed header offsets, so a shorter buffer must stop here.
    if (bytes.size() < F::kHeaderSize) {
        return fmt::format("truncated: {} bytes, shorter than the {}-byte header", bytes.size(),
                           F::kHeaderSize);
    }
    const uint8_t* p = bytes.data();
    const uint64_t claimedSize = F::ReadU64(p + F::kFileSizeOffset);
    // Extra bytes are refused as well; only a shortfall is called truncated.
    if (claimedSize != bytes.size()) {
        return fmt::format("the header gives a file size of {} bytes but there are {}{}",
                           claimedSize, bytes.size(),
                           claimedSize > bytes.size() ? " (truncated)" : "");
    }
    const uint32_t storedCrc = F::ReadU32(p + F::kCrcOffset);
    const uint32_t computedCrc = F::ComputeCrc(p, bytes.size());
    if (storedCrc != computedCrc) {
        return fmt::format("CRC mismatch (stored {:08x}, computed {:08x}): the file is damaged",
                           storedCrc, computedCrc);
    }
    // With a non-zero crc the version is not compared at all.
    if (crc != 0 && storedCrc != crc) {
        return fmt::format("CRC {:08x} is not the expected {:08x}", storedCrc, crc);
    }
    if (crc == 0) {
        const Hash128 stored = F::ReadHash(p + F::kContentHashOffset);
        if (stored != version) {
            return fmt::format("content hash {} is not the expected version {}", stored.ToString(),
                               version.ToString());
        }
    }
    return {};
}

}  // namespace engine
