/*
 * Checks what InputTool reports about presses and lifts in the current frame, and where they
 * happened in UI units. Each test queues events on Input, and Frame() ticks the runtime once
 * before asking, so an answer covers just that tick. On the 1280 × 720 screen a UI position is the
 * pixel minus (640, 360). Touches are looked at before the mouse, and a query that finds nothing
 * answers false with the zero position.
 */
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/loop/Runtime.h"

#include "tests/support/LogCapture.h"
#include "util/InputTool.h"
#include "util/ScreenTool.h"

using engine::Input;

namespace {

class InputToolTest : public ::testing::Test {
protected:
    // The answers to both queries for one frame, taken together so that a test can check that a
    // down is not also reported as an up.
    struct Seen {
        bool down;
        glm::vec2 downPos;
        bool up;
        glm::vec2 upPos;
    };
    /// One frame, then what InputTool answers for it. The out positions start non-zero so
    /// that a false answer must clear them.
    Seen Frame() {
        // The tick must come before the queries: it is what makes the queued events current and
        // ends the frame before.
        m_runtime.Tick();
        Seen seen{false, {7, 7}, false, {7, 7}};
        seen.down = InputTool::CheckAnyTouchDown(seen.downPos);
        seen.up = InputTool::CheckAnyTouchUp(seen.upPos);
        return seen;
    }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;  // 1280 × 720
};

TEST_F(InputToolTest, NoInputAnswersFalseWithTheZeroPosition) {
    const Seen seen = Frame();
    EXPECT_FALSE(seen.down);
    EXPECT_FALSE(seen.up);
    EXPECT_EQ(seen.downPos, glm::vec2(0.0f));
    EXPECT_EQ(seen.upPos, glm::vec2(0.0f));
}

TEST_F(InputToolTest, TouchIsSeenOnlyInTheFramesItWentDownAndUp) {
    Input::TouchBegin(0, {740, 410});
    Seen seen = Frame();
    EXPECT_TRUE(seen.down);
    EXPECT_EQ(seen.downPos, glm::vec2(100, 50));  // centred on the screen, y up
    EXPECT_FALSE(seen.up);

    // A move must count as neither down nor up. It also sets where the lift is later reported:
    // (540, 210) − (640, 360) = (−100, −150).
    Input::TouchMove(0, {540, 210});
    seen = Frame();
    EXPECT_FALSE(seen.down);
    EXPECT_FALSE(seen.up);

    Input::TouchEnd(0);
    seen = Frame();
    EXPECT_FALSE(seen.down);
    EXPECT_TRUE(seen.up);
    EXPECT_EQ(seen.upPos, glm::vec2(-100, -150));  // where the finger lifted

    // The lift is gone one frame later, so a caller that skips a frame misses it.
    EXPECT_FALSE(Frame().up);
}

TEST_F(InputToolTest, TapWithinOneFrameIsBothDownAndUp) {
    Input::TouchBegin(0, {640, 360});
    Input::TouchEnd(0);
    const Seen seen = Frame();
    EXPECT_TRUE(seen.down);
    EXPECT_TRUE(seen.up);
    EXPECT_EQ(seen.downPos, glm::vec2(0.0f));
    EXPECT_EQ(seen.upPos, glm::vec2(0.0f));
}

TEST_F(InputToolTest, FirstTouchInOrderWinsAndACancelIsNoLift) {
    // Touch 4 begins before touch 2 and wins, so the order is that of arrival, not of the ids.
    Input::TouchBegin(4, {0, 0});
    Input::TouchBegin(2, {1280, 720});
    Seen seen = Frame();
    EXPECT_TRUE(seen.down);
    EXPECT_EQ(seen.downPos, glm::vec2(-640, -360));

    // A cancelled touch ends without an up. Touch 2 is still held, so the true answer further down
    // can come from its lift alone.
    Input::TouchCancel(4);
    seen = Frame();
    EXPECT_FALSE(seen.up);

    Input::TouchEnd(2);
    seen = Frame();
    EXPECT_TRUE(seen.up);
    EXPECT_EQ(seen.upPos, glm::vec2(640, 360));
}

TEST_F(InputToolTest, AnyMouseButtonCountsWhenNoTouchDoes) {
    for (int button : {0, 1, 2}) {
        SCOPED_TRACE(button);
        Input::SetMousePosition({650, 380});
        Input::SetMouseButton(button, true);
        Seen seen = Frame();
        EXPECT_TRUE(seen.down);
        EXPECT_EQ(seen.downPos, glm::vec2(10, 20));
        EXPECT_FALSE(seen.up);

        // A held button is not a new press. Each round ends with the button released, so the next
        // button starts from a clean state.
        EXPECT_FALSE(Frame().down);  // held

        Input::SetMousePosition({630, 340});
        Input::SetMouseButton(button, false);
        seen = Frame();
        EXPECT_FALSE(seen.down);
        EXPECT_TRUE(seen.up);
        EXPECT_EQ(seen.upPos, glm::vec2(-10, -20));
    }
}

TEST_F(InputToolTest, TouchComesBeforeTheMouse) {
    // The mouse at pixel (0, 0) would answer (−640, −360); getting (100, 0) shows that the touch
    // was taken although both went down in the same frame.
    Input::SetMousePosition({0, 0});
    Input::SetMouseButton(0, true);
    Input::TouchBegin(0, {740, 360});
    const Seen seen = Frame();
    EXPECT_TRUE(seen.down);
    EXPECT_EQ(seen.downPos, glm::vec2(100, 0));
}

TEST_F(InputToolTest, PositionIsInScaledUiUnits) {
    engine::Screen::SetResolution(2560, 1440);
    ScreenTool::scaleFactor() = 0.5f;
    Input::TouchBegin(0, {2560, 1440});
    const Seen seen = Frame();
    EXPECT_TRUE(seen.down);
    // The top-right corner: 2560 × 0.5 − 640 = 640 and 1440 × 0.5 − 360 = 360, the same as on an
    // unscaled 1280 × 720 screen.
    EXPECT_EQ(seen.downPos, glm::vec2(640, 360));
}

}  // namespace
