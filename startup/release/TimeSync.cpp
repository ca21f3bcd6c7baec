/*
 * Estimates server time by pairing one server stamp with the middle of a request's round trip,
 * then adding the client time that has passed since. SyncStart notes the departure, SyncEnd the
 * arrival and the pair, and GetServerTimestamp reads that pair. All of it sits in one SyncState
 * fetched from the current StateStore, together with the clock that SetClock can replace.
 */
#include "startup/release/TimeSync.h"

#include <cmath>
#include <ctime>
#include <utility>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

namespace {

struct SyncState {
    double s_syncClientTimestamp = 0.0;
    uint32_t s_syncServerTimestamp = 0;
    double s_syncClientTimestampStart = 0.0;
    double s_syncClientTimestampEnd = 0.0;
    bool s_syncStarted = false;
    std::function<double()> s_clock;
};

SyncState& Sync() {
    return engine::StateStore::Current().Get<SyncState>();
}

// Half to even by hand rather than through the floating-point environment's rounding
// mode; clamped because converting a negative or too large double to unsigned is
// undefined.
uint32_t RoundToStamp(double seconds) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(seconds > 0.0)) {
        return 0;
    }
    if (seconds >= 4294967295.0) {
        return UINT32_MAX;
    }
    double whole = std::floor(seconds);
    const double fraction = seconds - whole;
    // 2.5 has the even floor 2 and stays 2; 3.5 has the odd floor 3 and becomes 4.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return static_cast<uint32_t>(whole);
}

}  // namespace

double TimeSync::syncClientTimestamp() {
    return Sync().s_syncClientTimestamp;
}

uint32_t TimeSync::syncServerTimestamp() {
    return Sync().s_syncServerTimestamp;
}

double TimeSync::syncClientTimestampStart() {
    return Sync().s_syncClientTimestampStart;
}

double TimeSync::syncClientTimestampEnd() {
    return Sync().s_syncClientTimestampEnd;
}

double TimeSync::GetClientTimestampDouble() {
    if (const std::function<double()>& clock = Sync().s_clock) {
        return clock();
    }
    const auto sinceEpoch = std::chrono::system_clock::now() - utc1970();
    return std::chrono::duration<double>(sinceEpoch).count();
}

uint32_t TimeSync::GetClientTimestamp() {
    return RoundToStamp(GetClientTimestampDouble());
}

void TimeSync::SyncStart() {
    const double now = GetClientTimestampDouble();
    SyncState& sync = Sync();
    sync.s_syncClientTimestampStart = now;
    sync.s_syncStarted = true;
}

void TimeSync::SyncEnd(uint32_t serverTimestamp) {
    // Read before anything else, so that logging the warning adds nothing to the round trip.
    const double now = GetClientTimestampDouble();
    SyncState& sync = Sync();
    sync.s_syncClientTimestampEnd = now;
    if (!sync.s_syncStarted) {
        engine::Log::Warning("TimeSync.SyncEnd without SyncStart: round trip taken as zero length");
        sync.s_syncClientTimestampStart = sync.s_syncClientTimestampEnd;
    }
    // One start pairs with one end; a later SyncEnd must not reuse this start.
    sync.s_syncStarted = false;
    // With start 100.0, end 100.4 and server stamp 5000, client time 100.2 is paired with 5000; at
    // client time 110.2 GetServerTimestamp gives 5010.
    sync.s_syncClientTimestamp =
        (sync.s_syncClientTimestampStart + sync.s_syncClientTimestampEnd) * 0.5;
    sync.s_syncServerTimestamp = serverTimestamp;
}

uint32_t TimeSync::GetServerTimestamp() {
    const SyncState& sync = Sync();
    if (sync.s_syncServerTimestamp == 0) {
        return GetClientTimestamp();
    }
    // Worked out in double: a client clock set back makes the difference negative, where unsigned
    // arithmetic would wrap.
    return RoundToStamp(GetClientTimestampDouble() - sync.s_syncClientTimestamp +
                        sync.s_syncServerTimestamp);
}

// 62135596800 s lie between 0001-01-01 and 1970-01-01.
int64_t TimeSync::LocalSecondsSinceYearOne() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is the local offset in seconds east of UTC, daylight saving included: 28800 at
    // UTC+8.
    return static_cast<int64_t>(now) + local.tm_gmtoff + 62135596800LL;
}

void TimeSync::SetClock(std::function<double()> clock) {
    Sync().s_clock = std::move(clock);
}
