#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "util/DateTimeParts.h"

TEST(DateTimeParts, LocalNowIsTheLocalCalendarTime) {
    // Bounded by the clock LocalNow reads: std::time reads a coarser one that can lag it
    // at a second boundary.
    using namespace std::chrono;
    const auto before = floor<milliseconds>(system_clock::now());
    const DateTimeParts now = DateTimeParts::LocalNow();
    const auto after = system_clock::now();

    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    const auto back =
        system_clock::from_time_t(std::mktime(&local)) + milliseconds(now.millisecond);
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}
