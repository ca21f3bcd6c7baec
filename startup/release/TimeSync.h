#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

/// Time stamps in seconds since the Unix epoch from the device clock, and an estimate of
/// the server's clock from one timed request: SyncStart when the request goes out,
/// SyncEnd with the server's time stamp when the answer arrives. The stamps and the clock
/// are the current client's. Main thread.
///
/// Whole-second stamps round halves to the even neighbour and are clamped to the
/// unsigned 32-bit range (0 below it, 4294967295 above it).
class TimeSync {
public:
    TimeSync() = delete;

    /// 1970-01-01 00:00:00 UTC.
    static std::chrono::system_clock::time_point utc1970() { return {}; }
    /// Client time taken as the moment the server's time stamp was valid (seconds).
    static double syncClientTimestamp();
    /// The server time stamp of the last SyncEnd; 0 when none.
    static uint32_t syncServerTimestamp();
    static double syncClientTimestampStart();
    static double syncClientTimestampEnd();

    /// Seconds since utc1970, with fractions.
    static double GetClientTimestampDouble();
    static uint32_t GetClientTimestamp();
    static void SyncStart();
    /// Takes the middle of the round trip since the last SyncStart as the moment of
    /// serverTimestamp. Without a SyncStart, the round trip is taken as zero length
    /// ending now and a warning is logged. A serverTimestamp of 0 undoes the sync.
    static void SyncEnd(uint32_t serverTimestamp);
    /// The client time stamp until a SyncEnd with a non-zero server time stamp; then the
    /// client time moved by the offset measured at the sync.
    static uint32_t GetServerTimestamp();

    /// Seconds since 0001-01-01 00:00 on the local wall clock (the device clock, not the
    /// replaced one): the cache-busting "?t=" stamp of requests.
    static int64_t LocalSecondsSinceYearOne();

    /// Replaces the device clock with one giving seconds since the epoch (a simulated run,
    /// tests); nullptr restores the device clock.
    static void SetClock(std::function<double()> clock);
};
