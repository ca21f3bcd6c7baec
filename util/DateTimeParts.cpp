/*
 * Reads the system clock once and splits that single instant into local calendar fields and
 * milliseconds.
 */
#include "util/DateTimeParts.h"

#include <chrono>
#include <ctime>

DateTimeParts DateTimeParts::LocalNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Rounding down keeps the remainder used below within 0 to 999 milliseconds.
    const auto wholeSeconds = floor<seconds>(now);
    const std::time_t epochSeconds = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&epochSeconds, &local);
    DateTimeParts parts;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    parts.millisecond = static_cast<int>(duration_cast<milliseconds>(now - wholeSeconds).count());
    return parts;
}
