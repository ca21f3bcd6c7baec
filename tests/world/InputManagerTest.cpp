/*
 * Checks that InputManager records taps and reads them back as digit codes typed on a 3 × 3 grid
 * over the screen. A test feeds touches or mouse clicks to Input, then ticks the Runtime; the
 * manager fills lastTouchDowns and lastTouchUps during those ticks, and the password checks
 * compare the newest records with a code. Input set without a tick after it is therefore not yet
 * in the records. Digits run 1 to 3 along the top row and 7 to 9 along the bottom, so digit = (row
 * − 1) × 3 + column.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

#include "tests/support/LogCapture.h"
#include "util/ScreenTool.h"
#include "world/InputManager.h"
#include "world/WorldTypes.h"

using engine::Input;
using engine::Time;

namespace {

// Gives each test its own runtime on a simulated clock, a 1200 × 720 screen and one manager. Gaps
// are counted in ticks, so the 120-frame limits are exact and do not depend on how fast the test
// runs.
class InputManagerTest : public ::testing::Test {
protected:
    InputManagerTest() : m_runtime(std::make_unique<engine::SimulatedClock>()) {
        // W/6 = 200 and H/6 = 120: the grid lines fall on exact pixels.
        engine::Screen::SetResolution(1200, 720);
        // Comes after SetResolution, so the manager never sees a tick at another screen size.
        m_manager = engine::GameObject::Create("InputManager")->AddComponent<InputManager>();
    }

    // Frames(0) does nothing, which Type relies on when downGap is 1 or idleAfter is 0.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    /// A fresh manager with empty records.
    void Renew() {
        // Destroyed at once rather than at the end of a frame, so the old manager is gone before
        // the next one is created. The runtime is kept, so Renew itself does not restart the frame
        // count.
        engine::DestroyImmediate(m_manager->gameObject());
        m_manager = engine::GameObject::Create("InputManager")->AddComponent<InputManager>();
    }
    // Pixel centre of a digit's cell. A digit outside 1 to 9 has no cell: the test is marked
    // failed and the zero point stands in, so the optional is never read while empty.
    glm::vec2 Cell(int digit) {
        const auto pos = InputManager::GridDigitScreenPosition(digit);
        EXPECT_TRUE(pos.has_value()) << digit;
        return pos.value_or(glm::vec2(0.0f));
    }
    /// Taps each digit's cell, down and up in one frame, the taps downGap frames apart;
    /// then idleAfter more frames pass.
    void Type(std::string_view digits, int downGap = 2, int idleAfter = 0) {
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0) {
                // The tap itself takes the last frame of the gap. With downGap 120, 119 idle
                // frames plus the tap's own frame put the two downs exactly 120 frames apart.
                Frames(downGap - 1);
            }
            // Begin and end come before the same tick, so the down and up records get the same
            // digit and frame. That is why the code test can expect one result from both checks.
            Input::TouchBegin(0, Cell(digits[i] - '0'));
            Input::TouchEnd(0);
            Frames(1);
        }
        Frames(idleAfter);
    }

    // Declared before m_runtime, so it is constructed first and destroyed last and spans the
    // runtime's whole life.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    // Not owned here: the component goes with its GameObject. Renew replaces the pointer, so a
    // copy taken before it must not be used afterwards.
    InputManager* m_manager = nullptr;
};

TEST_F(InputManagerTest, BeforeAnyTouchEveryCheckFails) {
    Frames(3);
    // 5 is the telling value: an empty record has the zero position, which is the middle cell, so
    // a check that looked at positions alone could take it for a typed 5.
    for (int pwd : {1, 5, 123456, 0}) {
        EXPECT_FALSE(m_manager->MatchPasswordFromTouchDowns(pwd, 120)) << pwd;
        EXPECT_FALSE(m_manager->MatchPasswordFromTouchUps(pwd, 120)) << pwd;
    }
}

TEST_F(InputManagerTest, CodeCheckOnTheNewestTaps) {
    struct Case {
        const char* what;
        const char* taps;
        int downGap;
        int idleAfter;
        int pwd;
        bool matches;
    };
    // The limit of 120 applies to each pause and to the age of the newest tap, not to the whole
    // code: three taps 120 frames apart span 240 frames and still match. One frame more in either
    // place fails. Six records are kept, so of "99123456" the two 9s have dropped out, while a
    // seven-digit code can never be covered.
    const Case cases[] = {
        {"the code", "123456", 2, 0, 123456, true},
        {"every cell", "789", 2, 0, 789, true},
        {"extra taps before it", "99123456", 2, 0, 123456, true},
        {"a shorter code is the newest taps", "123456", 2, 0, 456, true},
        {"an extra tap after it", "1234567", 2, 0, 123456, false},
        {"one wrong digit", "123356", 2, 0, 123456, false},
        {"fewer taps than digits", "23", 2, 0, 123, false},
        {"seven digits never fit", "1234567", 2, 0, 1234567, false},
        {"a 0 never matches", "12", 2, 0, 120, false},
        {"a negative code never matches", "123", 2, 0, -123, false},
        {"taps exactly the gap apart", "123", 120, 0, 123, true},
        {"a pause longer than the gap", "123", 121, 0, 123, false},
        {"the newest tap exactly the gap ago", "123", 2, 120, 123, true},
        {"the newest tap longer ago than the gap", "123", 2, 121, 123, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh manager, taps from the case before would still be in the records, and
        // "fewer taps than digits" could find its missing digit there.
        Renew();
        Type(c.taps, c.downGap, c.idleAfter);
        EXPECT_EQ(m_manager->MatchPasswordFromTouchDowns(c.pwd, 120), c.matches);
        EXPECT_EQ(m_manager->MatchPasswordFromTouchUps(c.pwd, 120), c.matches);
    }
}

TEST_F(InputManagerTest, TheLastRecordsHoldTheNewestTapsOldestFirst) {
    Type("1234567", 3);
    const int last = Time::frameCount();
    for (size_t i = 0; i < InputManager::MaxCacheCount; ++i) {
        const InputManager::FrameTouchInfo& down = m_manager->lastTouchDowns[i];
        // Seven taps 3 frames apart leave six records: index 0 is 3 × 5 = 15 frames before the
        // last tap, index 5 is the last tap itself.
        EXPECT_EQ(down.frame, last - 3 * static_cast<int>(InputManager::MaxCacheCount - 1 - i));
    }
    // Records hold UI positions with the origin at the screen centre. Digit 2 is centred on pixel
    // (600, 600), and minus (600, 360) that gives (0, 240).
    EXPECT_EQ(m_manager->lastTouchDowns.front().pos, glm::vec2(0, 240));     // the 2
    EXPECT_EQ(m_manager->lastTouchDowns.back().pos, glm::vec2(-400, -240));  // the 7
}

TEST_F(InputManagerTest, DownsAndUpsAreRecordedWhereAndWhenTheyHappen) {
    Input::TouchBegin(0, Cell(1));
    Frames(1);
    const int downFrame = Time::frameCount();
    // The finger slides from 1 to 9 while held. The down record must keep the 1 and the up record
    // take the 9, so the two lists answer differently for the same touch.
    Input::TouchMove(0, Cell(9));
    Frames(4);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(m_manager->lastTouchDowns.back().frame, downFrame);
    // Four held frames plus the frame of the lift make 5.
    EXPECT_EQ(m_manager->lastTouchUps.back().frame, downFrame + 5);
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchDowns(1, 120));
    EXPECT_FALSE(m_manager->MatchPasswordFromTouchDowns(9, 120));
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchUps(9, 120));
    EXPECT_FALSE(m_manager->MatchPasswordFromTouchUps(1, 120));
}

TEST_F(InputManagerTest, AtMostOneDownAndOneUpPerFrame) {
    Input::TouchBegin(0, Cell(3));
    Input::TouchBegin(1, Cell(7));
    Frames(1);
    // Touch 1 is lifted first, yet the up record is expected at touch 0's cell: the order of the
    // touches decides, not the order of the lifts.
    Input::TouchEnd(1);
    Input::TouchEnd(0);
    Frames(1);
    // Index 5 is the newest record. Index 4 still being empty shows that the second finger added
    // nothing.
    EXPECT_EQ(m_manager->lastTouchDowns[4].frame, 0);
    EXPECT_EQ(m_manager->lastTouchUps[4].frame, 0);
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchDowns(3, 120));
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchUps(3, 120));  // the first touch in order
}

TEST_F(InputManagerTest, MouseClicksAreTapsToo) {
    // Press and release fall in separate frames here, unlike the taps from Type. The clicks on 4
    // and then 2 read as 42, oldest digit first.
    for (int digit : {4, 2}) {
        Input::SetMousePosition(Cell(digit));
        Input::SetMouseButton(0, true);
        Frames(1);
        Input::SetMouseButton(0, false);
        Frames(1);
    }
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchDowns(42, 120));
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchUps(42, 120));
}

TEST_F(InputManagerTest, GridLinesBelongToTheRightColumnAndTheMiddleRow) {
    struct Case {
        glm::vec2 pixel;
        int digit;
    };
    // UI position = pixel − (600, 360).
    const Case cases[] = {
        {{800, 480}, 6},   // x = W/6 is the right column, y = H/6 the middle row
        {{799, 481}, 2},   // just left of it, just above
        {{400, 480}, 5},   // x = −W/6 is the middle column
        {{399, 480}, 4},   // just left of it
        {{400, 240}, 8},   // y = −H/6 is the bottom row
        {{400, 241}, 5},   // just above it
        {{0, 0}, 7},       // bottom-left corner
        {{1200, 720}, 3},  // top-right corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.x << "," << c.pixel.y);
        Input::TouchBegin(0, c.pixel);
        Input::TouchEnd(0);
        Frames(1);
        // A one-digit code is compared with the newest tap alone, so the cases can share one
        // manager without Renew.
        EXPECT_TRUE(m_manager->MatchPasswordFromTouchDowns(c.digit, 120));
    }
}

TEST_F(InputManagerTest, GridFollowsTheScaledScreen) {
    engine::Screen::SetResolution(2400, 1440);
    // The scale turns pixels into UI units before the centre is taken off: 1600 × 0.5 − 600 = 200
    // and 960 × 0.5 − 360 = 120. That is the corner shared with the right column and middle row,
    // so the digit is 6.
    ScreenTool::scaleFactor() = 0.5f;
    Input::TouchBegin(0, {1600, 960});  // UI (200, 120) on a 1200 × 720 UI
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(m_manager->lastTouchDowns.back().pos, glm::vec2(200, 120));
    EXPECT_TRUE(m_manager->MatchPasswordFromTouchDowns(6, 120));
}

TEST_F(InputManagerTest, ConvertIndexSplitsIntoThirds) {
    struct Case {
        float at;
        int column;
        int row;
    };
    // For a size of 1200 the lines lie at −200 and 200. A value on a line goes to the higher
    // column, but also to the higher row number, which is the lower row on screen: −200 gives
    // column 2 and row 3, 200 gives column 3 and row 2.
    const Case cases[] = {
        {-201, 1, 3}, {-200, 2, 3}, {-199, 2, 2}, {0, 2, 2}, {199, 2, 2}, {200, 3, 2}, {201, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(InputManager::ConvertIndexX(1200, c.at), c.column);
        EXPECT_EQ(InputManager::ConvertIndexY(1200, c.at), c.row);
    }
}

TEST_F(InputManagerTest, DumpListsEveryRecordOldestFirst) {
    Type("29");
    const int last = Time::frameCount();
    // Empty records sit at the origin, the middle cell.
    const std::string expected =
        "0:num=5, frame=0|1:num=5, frame=0|2:num=5, frame=0|"
        "3:num=5, frame=0|4:num=2, frame=" +
        std::to_string(last - 2) + "|5:num=9, frame=" + std::to_string(last) + "|";
    // The separator also follows the last entry. The two taps are 2 frames apart, Type's default
    // gap, hence last − 2 for the digit 2.
    EXPECT_EQ(InputManager::DumpTouchIndexs(m_manager->lastTouchDowns, "|"), expected);
}

TEST_F(InputManagerTest, GridDigitScreenPositionIsTheCellCentre) {
    // Cells are 400 × 240 pixels and y runs upwards, so the top-left cell is centred on (200,
    // 600).
    EXPECT_EQ(InputManager::GridDigitScreenPosition(1), glm::vec2(200, 600));
    EXPECT_EQ(InputManager::GridDigitScreenPosition(5), glm::vec2(600, 360));
    EXPECT_EQ(InputManager::GridDigitScreenPosition(9), glm::vec2(1000, 120));
    for (int digit : {0, 10, -1}) {
        EXPECT_FALSE(InputManager::GridDigitScreenPosition(digit).has_value()) << digit;
    }
    // One warning for each of the three digits that have no cell.
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 3u);
}

TEST_F(InputManagerTest, FirstSceneCanCarryTheManagerBeforeStartUpIsReady) {
    RegisterWorldTypes();
    // m_manager dangles from here on, so the rest of the test goes through instance(). The check
    // for null proves that the later instance comes from the template.
    engine::DestroyImmediate(m_manager->gameObject());
    ASSERT_EQ(InputManager::instance(), nullptr);
    std::string error;
    auto scene = engine::Template::Parse(
        R"({"name": "Input", "components": [{"type": "InputManager"}]})", "Input", &error);
    ASSERT_NE(scene, nullptr) << error;
    engine::Instantiate(*scene);
    ASSERT_NE(InputManager::instance(), nullptr);
    Type("5");
    EXPECT_TRUE(InputManager::instance()->MatchPasswordFromTouchDowns(5, 120));
}

}  // namespace
