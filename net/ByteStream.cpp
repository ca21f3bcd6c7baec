/*
 * Finds the device's byte order once per process from how a known integer lies in memory.
 */
#include "net/ByteStream.h"

#include <cstring>
#include <mutex>

#include "engine/log/Log.h"

namespace GameNet {

bool ByteStream::IsBigEndian() {
    static std::once_flag once;
    std::call_once(once, [] {
        const uint32_t probe = 0xAABBCCDDu;
        uint8_t bytes[4];
        std::memcpy(bytes, &probe, sizeof bytes);
        // A little-endian device stores the lowest byte, 0xDD, first and gets 1.
        s_byteOrder.store(bytes[0] == 0xDD ? 1 : 2, std::memory_order_release);
        engine::Log::Info("Byte Order: 0x{:x} 0x{:x} 0x{:x} 0x{:x}", bytes[0], bytes[1], bytes[2],
                          bytes[3]);
    });
    return true;
}

}  // namespace GameNet
