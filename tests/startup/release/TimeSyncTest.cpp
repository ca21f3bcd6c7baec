/*
 * Drives TimeSync with a clock that the test sets by hand. SyncStart notes the client time,
 * SyncEnd ties the given server stamp to the middle of the round trip, and from then on server
 * time advances with the client clock. Sync and clock belong to the current client state, so the
 * fixture holds one for each test. Stamps are whole seconds kept within an unsigned 32-bit range.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "startup/release/TimeSync.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"

using engine::LogType;
using testsupport::LogCapture;

namespace {

class TimeSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads m_now at each call, so a test moves time by assigning to it. It is set
        // here, after m_state has been built, so that it lands in the test's own state.
        TimeSync::SetClock([this] { return m_now; });
    }

    testsupport::ClientState m_state;
    double m_now = 0.0;
};

}  // namespace

TEST_F(TimeSyncTest, StampsRoundHalvesToEvenAndClampToUnsigned) {
    // A tie goes to the even neighbour: 100.5 gives 100 and 101.5 gives 102. Negative values and
    // NaN give 0, and values past the top, infinity included, give UINT32_MAX.
    const std::vector<std::pair<double, uint32_t>> cases = {
        {100.5, 100},
        {101.5, 102},
        {100.4999, 100},
        {100.5001, 101},
        {0.5, 0},
        {1.5, 2},
        {0.0, 0},
        {-0.4, 0},
        {-3.0, 0},
        {-1e12, 0},
        {4294967294.5, 4294967294u},
        {4294967295.0, UINT32_MAX},
        {4294967295.7, UINT32_MAX},
        {5e9, UINT32_MAX},
        {std::numeric_limits<double>::infinity(), UINT32_MAX},
        {std::nan(""), 0},
    };
    for (const auto& [seconds, stamp] : cases) {
        m_now = seconds;
        EXPECT_EQ(TimeSync::GetClientTimestamp(), stamp) << seconds;
        EXPECT_EQ(TimeSync::GetServerTimestamp(), stamp) << "unsynchronised, " << seconds;
    }
}

TEST_F(TimeSyncTest, ServerTimeMovesFromTheMiddleOfTheRoundTrip) {
    m_now = 100.0;
    TimeSync::SyncStart();
    m_now = 100.4;
    TimeSync::SyncEnd(500);
    // The middle of 100.0 and 100.4 is 100.2, which is where server time 500 belongs. Ten seconds
    // later, at 110.2, the server stamp is 510.
    EXPECT_DOUBLE_EQ(TimeSync::syncClientTimestamp(), 100.2);
    EXPECT_EQ(TimeSync::syncServerTimestamp(), 500u);
    m_now = 110.2;
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 510u);
    EXPECT_EQ(TimeSync::GetClientTimestamp(), 110u);
}

TEST_F(TimeSyncTest, AnotherClientHasItsOwnSyncAndClock) {
    m_now = 100.0;
    TimeSync::SyncStart();
    TimeSync::SyncEnd(500);
    {
        // Becomes current for this block and has no clock set, so the device clock is read. When
        // it ends, the outer state is current again with its sync intact.
        testsupport::ClientState other;
        EXPECT_EQ(TimeSync::syncServerTimestamp(), 0u);
        EXPECT_GT(TimeSync::GetClientTimestampDouble(), 1.5e9);  // the device clock
    }
    EXPECT_EQ(TimeSync::syncServerTimestamp(), 500u);
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 500u);
}

TEST_F(TimeSyncTest, ServerStampZeroLeavesTheClientTime) {
    m_now = 100.0;
    TimeSync::SyncStart();
    m_now = 100.4;
    TimeSync::SyncEnd(0);
    m_now = 110.2;
    // A server stamp of 0 counts as no sync, so this is the client's 110.2 rounded.
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 110u);
}

TEST_F(TimeSyncTest, EndWithoutStartIsAZeroLengthRoundTrip) {
    LogCapture capture;
    m_now = 200.0;
    TimeSync::SyncEnd(1000);
    EXPECT_TRUE(capture.Contains(
        LogType::Warning, "TimeSync.SyncEnd without SyncStart: round trip taken as zero length"));
    EXPECT_DOUBLE_EQ(TimeSync::syncClientTimestampStart(), 200.0);
    m_now = 205.0;
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 1005u);

    // A start serves one end only: a second end must not reach back to it.
    capture.Clear();
    m_now = 300.0;
    TimeSync::SyncStart();
    m_now = 301.0;
    TimeSync::SyncEnd(2000);
    EXPECT_EQ(capture.Count(LogType::Warning), 0u);
    m_now = 400.0;
    // The start at 300 was used up by the end at 301, so this end takes 400 as its own start.
    // Reaching back to 300 would put the middle at 350 and give 3060 below instead of 3010.
    TimeSync::SyncEnd(3000);
    EXPECT_EQ(capture.Count(LogType::Warning), 1u);
    m_now = 410.0;
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 3010u);
}

TEST_F(TimeSyncTest, ServerTimeBeforeTheEpochClampsToZero) {
    m_now = 1000.0;
    TimeSync::SyncStart();
    TimeSync::SyncEnd(5);
    m_now = 990.0;  // the device clock went back past the offset
    // Server 5 belongs to client 1000, so 990 would give -5. The reading below would be 5 past the
    // top and is clamped as well.
    EXPECT_EQ(TimeSync::GetServerTimestamp(), 0u);
    m_now = 1000.0 + UINT32_MAX;
    EXPECT_EQ(TimeSync::GetServerTimestamp(), UINT32_MAX);
}

TEST(TimeSync, DeviceClockCountsFromTheUnixEpoch) {
    testsupport::ClientState state;
    TimeSync::SetClock([] { return 5.0; });
    // Null brings the device clock back; the fixed clock set before it would show as 5.0 if null
    // were ignored.
    TimeSync::SetClock(nullptr);
    using namespace std::chrono;
    const double before = duration<double>(system_clock::now().time_since_epoch()).count();
    const double stamp = TimeSync::GetClientTimestampDouble();
    const double after = duration<double>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_GT(stamp, 1.5e9);  // later than 2017
    EXPECT_EQ(TimeSync::utc1970().time_since_epoch().count(), 0);
}
