/*
 * Drives LocationTool against a simulated location service under a simulated clock. A test's Start
 * installs a service parsed from a JSON section, LocationTool::Start begins the readings, and
 * Seconds ticks the runtime so that start-up delays and routes move on in game time. The status
 * goes from 0 to 1 while starting, 2 once running or 3 when the start fails, and Stop brings it
 * back to 0. The last test needs no runtime and checks the parser's refusals word for word.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"

#include "platform/LocationTool.h"
#include "platform/SimulatedLocation.h"
#include "platform/SimulatedNative.h"
#include "tests/support/LogCapture.h"

namespace {

class Location : public ::testing::Test {
protected:
    // A null section leaves the client without a location service. A failed ASSERT_NE in here only
    // leaves this helper, so the test body would still go on after a section that does not parse.
    void Start(const char* section) {
        m_runtime = std::make_unique<engine::Runtime>(std::make_unique<engine::SimulatedClock>(),
                                                      engine::ApplicationSettings{});
        if (section != nullptr) {
            std::string error;
            auto native =
                SimulatedNative::Parse(std::string(R"({"location": )") + section + "}", &error);
            ASSERT_NE(native, nullptr) << error;
            LocationService::Set(native->TakeLocation());
        }
    }
    // At the simulated clock's 30 frames a second.
    void Seconds(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole
        // number does not lose a tick. Seconds(1) gives 30.5, cut to 30 ticks.
        for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) {
            m_runtime->Tick();
        }
    }

    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
};

TEST_F(Location, AFixedPositionOnceTheServiceRuns) {
    Start(R"({"startSeconds": 1, "fix": {"latitude": 31.25, "longitude": 121.5,
              "altitude": 8, "horizontalAccuracy": 5, "verticalAccuracy": 10}})");
    EXPECT_TRUE(LocationTool::isEnabledByUser());
    EXPECT_EQ(LocationTool::status(), 0);
    LocationTool::Start(10, 5);
    EXPECT_EQ(LocationTool::status(), 1);
    // While the service is still starting, the position reads as zero, not as the fix that is to
    // come.
    EXPECT_EQ(LocationTool::latitude(), 0.0f);
    Seconds(1);
    EXPECT_EQ(LocationTool::status(), 2);
    EXPECT_FLOAT_EQ(LocationTool::latitude(), 31.25f);
    EXPECT_FLOAT_EQ(LocationTool::longitude(), 121.5f);
    EXPECT_FLOAT_EQ(LocationTool::altitude(), 8.0f);
    EXPECT_FLOAT_EQ(LocationTool::horizontalAccuracy(), 5.0f);
    EXPECT_FLOAT_EQ(LocationTool::verticalAccuracy(), 10.0f);
    EXPECT_GT(LocationTool::timestamp(), 1.7e9);
    const double first = LocationTool::timestamp();
    Seconds(2);
    EXPECT_FLOAT_EQ(LocationTool::latitude(), 31.25f);
    // 60 ticks move the time of the reading on even though the place stays fixed. The tolerance of
    // 0.05 is a little more than one frame, 1/30 or about 0.033 seconds.
    EXPECT_NEAR(LocationTool::timestamp() - first, 2.0, 0.05);
    LocationTool::Stop();
    EXPECT_EQ(LocationTool::status(), 0);
}

TEST_F(Location, ARouteIsWalkedOverGameTimeSinceTheStart) {
    Start(R"({"route": [{"seconds": 0, "latitude": 10, "longitude": 20},
                        {"seconds": 4, "latitude": 12, "longitude": 16},
                        {"seconds": 6, "latitude": 12, "longitude": 10}]})");
    Seconds(5);  // before the start, the route has not begun
    LocationTool::Start(10, 0);
    struct Step {
        // Seconds since the previous step, not since the start.
        double after;
        float latitude, longitude;
    };
    // The steps fall at 0, 1, 4, 5 and 10 seconds after the start. At 1 the walk is a quarter of
    // the way through the first leg: 10 + 2/4 = 10.5 and 20 - 4/4 = 19. At 5 it is halfway through
    // the second: 16 - 6/2 = 13. At 10 the route has been over since 6, and the last fix holds.
    const Step steps[] = {{0, 10, 20}, {1, 10.5f, 19}, {3, 12, 16}, {1, 12, 13}, {5, 12, 10}};
    for (const Step& s : steps) {
        Seconds(s.after);
        SCOPED_TRACE(testing::Message() << "after " << s.after);
        EXPECT_EQ(LocationTool::status(), 2);
        EXPECT_NEAR(LocationTool::latitude(), s.latitude, 1e-3);
        EXPECT_NEAR(LocationTool::longitude(), s.longitude, 1e-3);
    }
    // A new start walks it again.
    LocationTool::Stop();
    LocationTool::Start(10, 0);
    // No frame has passed since the new start, so 20 is the route's beginning, where the finished
    // walk had stayed at 10.
    EXPECT_NEAR(LocationTool::longitude(), 20, 1e-3);
}

TEST_F(Location, WithoutConsentOrWithoutAServiceAStartFails) {
    // The cast gives both elements the type const char*. A bare nullptr would have a type of its
    // own, and the list's element type could not be deduced.
    for (const char* section :
         {R"({"enabledByUser": false, "fix": {}})", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(section != nullptr ? section : "no service");
        Start(section);
        EXPECT_FALSE(LocationTool::isEnabledByUser());
        EXPECT_EQ(LocationTool::status(), 0);
        LocationTool::Start(10, 5);
        // The refusal shows only after a start is tried; until then the status is 0, as for a
        // service that is merely stopped.
        EXPECT_EQ(LocationTool::status(), 3);
        EXPECT_EQ(LocationTool::latitude(), 0.0f);
        LocationTool::Stop();
        EXPECT_EQ(LocationTool::status(), 0);
    }
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "LocationTool: no location service on this device"));
}

TEST(SimulatedLocation, SectionsItCannotFollowAreRefused) {
    struct Case {
        const char* section;
        const char* error;
    };
    // Equal times already count as not growing, so 2 followed by 2 is refused. Giving both "fix"
    // and "route" gets the same message as giving neither, and an empty route is no list of fixes.
    const Case cases[] = {
        {"[]", "\"location\" must be an object"},
        {R"({"fix": {}, "speed": 1})", "location: unknown field \"speed\""},
        {R"({})", "location: give either \"fix\" or \"route\""},
        {R"({"fix": {}, "route": []})", "location: give either \"fix\" or \"route\""},
        {R"({"route": []})", "location: \"route\" must be a list of fixes"},
        {R"({"fix": {"lat": 1}})", "location: fix: unknown field \"lat\""},
        {R"({"fix": {"latitude": "north"}})", "location: \"latitude\" must be a number"},
        {R"({"route": [{"seconds": 2}, {"seconds": 2}]})",
         "location: the route's \"seconds\" must grow from fix to fix"},
        {R"({"enabledByUser": 1, "fix": {}})", "location: \"enabledByUser\" must be true or false"},
        {R"({"startSeconds": -1, "fix": {}})",
         "location: \"startSeconds\" must be a number, 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Fresh for each case, so a message left by the case before cannot satisfy the comparison.
        std::string error;
        EXPECT_EQ(SimulatedLocation::Parse(nlohmann::ordered_json::parse(c.section), &error),
                  nullptr);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
