#include "startup/release/TimeSync.h"

#include <cmath>
#include <ctime>
#include <utility>

#include "engine/log/Log.h"

double TimeSync::s_syncClientTimestamp = 0.0;
uint32_t TimeSync::s_syncServerTimestamp = 0;
double TimeSync::s_syncClientTimestampStart = 0.0;
double TimeSync::s_syncClientTimestampEnd = 0.0;
bool TimeSync::s_syncStarted = false;
std::function<double()> TimeSync::s_clock;

namespace {

// Half to even by hand rather than through the floating-point environment's rounding
// mode; clamped because converting a negative or too large double to unsigned is
// undefined.
uint32_t RoundToStamp(double seconds) {
    if (!(seconds > 0.0)) {
        return 0;
    }
    if (seconds >= 4294967295.0) {
        return UINT32_MAX;
    }
    double whole = std::floor(seconds);
    const double fraction = seconds - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return static_cast<uint32_t>(whole);
}

}  // namespace

double TimeSync::GetClientTimestampDouble() {
    if (s_clock) {
        return s_clock();
    }
    const auto sinceEpoch = std::chrono::system_clock::now() - utc1970();
    return std::chrono::duration<double>(sinceEpoch).count();
}

uint32_t TimeSync::GetClientTimestamp() {
    return RoundToStamp(GetClientTimestampDouble());
}

void TimeSync::SyncStart() {
    s_syncClientTimestampStart = GetClientTimestampDouble();
    s_syncStarted = true;
}

void TimeSync::SyncEnd(uint32_t serverTimestamp) {
    s_syncClientTimestampEnd = GetClientTimestampDouble();
    if (!s_syncStarted) {
        engine::Log::Warning("TimeSync.SyncEnd without SyncStart: round trip taken as zero length");
        s_syncClientTimestampStart = s_syncClientTimestampEnd;
    }
    // One start pairs with one end; a later SyncEnd must not reuse this start.
    s_syncStarted = false;
    s_syncClientTimestamp = (s_syncClientTimestampStart + s_syncClientTimestampEnd) * 0.5;
    s_syncServerTimestamp = serverTimestamp;
}

uint32_t TimeSync::GetServerTimestamp() {
    if (s_syncServerTimestamp == 0) {
        return GetClientTimestamp();
    }
    return RoundToStamp(GetClientTimestampDouble() - s_syncClientTimestamp + s_syncServerTimestamp);
}

// 62135596800 s lie between 0001-01-01 and 1970-01-01.
int64_t TimeSync::LocalSecondsSinceYearOne() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return static_cast<int64_t>(now) + local.tm_gmtoff + 62135596800LL;
}

void TimeSync::SetClock(std::function<double()> clock) {
    s_clock = std::move(clock);
}

void TimeSync::ResetForTesting() {
    s_syncClientTimestamp = 0.0;
    s_syncServerTimestamp = 0;
    s_syncClientTimestampStart = 0.0;
    s_syncClientTimestampEnd = 0.0;
    s_syncStarted = false;
}
