#include <ctime>

#include <gtest/gtest.h>

#include "util/DateTimeParts.h"

TEST(DateTimeParts, LocalNowIsTheLocalCalendarTime) {
    const std::time_t before = std::time(nullptr);
    const DateTimeParts now = DateTimeParts::LocalNow();
    const std::time_t after = std::time(nullptr);

    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    const std::time_t back = std::mktime(&local);
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}
