/*
 * Ticks five frames at half speed and checks that Utility::curTime equals the engine's scaled time
 * and stays behind the unscaled one.
 */
#include <gtest/gtest.h>

#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"

#include "util/Utility.h"

TEST(UtilityTime, CurTimeIsScaledGameTime) {
    engine::Runtime runtime;
    runtime.simulatedClock()->SetFrameStep(0.1);
    engine::Time::SetTimeScale(0.5f);
    for (int i = 0; i < 5; ++i) {
        runtime.Tick();
    }
    EXPECT_GT(Utility::curTime(), 0.0f);
    EXPECT_EQ(Utility::curTime(), engine::Time::time());
    EXPECT_LT(Utility::curTime(), engine::Time::unscaledTime());
}
