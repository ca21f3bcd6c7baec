#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "util/MonoSingleton.h"

/// Records the last touch-downs and touch-ups with their frames and UI positions, and
/// checks whether the newest taps spell a digit code on a 3 × 3 grid over the screen, laid
/// out as a phone keypad (1 2 3 on top, 7 8 9 at the bottom). Needed before start-up is
/// ready, so the first scene carries it. Main thread.
class InputManager : public MonoSingleton<InputManager> {
    ENGINE_COMPONENT(InputManager)

public:
    static constexpr int MaxCacheCount = 6;

    struct FrameTouchInfo {
        /// Frame number of the event; 0 marks an empty record.
        int32_t frame = 0;
        /// UI position: origin at the screen centre, y up, UI units.
        glm::vec2 pos{0.0f};
    };
    using TouchRecords = std::array<FrameTouchInfo, MaxCacheCount>;

    /// Oldest first, newest last.
    TouchRecords lastTouchDowns{};
    TouchRecords lastTouchUps{};

    /// Whether the newest touch-downs spell pwd's decimal digits (the newest tap is the
    /// last digit), each tap at most frameGap frames before the next and the newest at most
    /// frameGap frames before the current frame. At most MaxCacheCount digits; a code with
    /// a 0 never matches.
    bool MatchPasswordFromTouchDowns(int32_t pwd, int32_t frameGap) const;
    /// The same on the touch-ups.
    bool MatchPasswordFromTouchUps(int32_t pwd, int32_t frameGap) const;

    /// Diagnostics: "{index}:num={digit}, frame={frame}{sep}" for every record, oldest first.
    static std::string DumpTouchIndexs(const TouchRecords& container, std::string_view sep);

    /// Grid column 1, 2 or 3 (left to right) of x, for a width in the same units.
    static int ConvertIndexX(float width, float x);
    /// Grid row 1, 2 or 3 (top to bottom) of y, for a height in the same units.
    static int ConvertIndexY(float height, float y);

    /// The screen-pixel centre (from the bottom-left corner) of digit's grid cell, for
    /// feeding a code as touches. std::nullopt, with a warning, for a digit outside 1 to 9:
    /// no cell reads 0.
    static std::optional<glm::vec2> GridDigitScreenPosition(int digit);

protected:
    /// At most one touch-down and one touch-up recorded per frame.
    void Update() override;

private:
    static bool MatchPasswords(const TouchRecords& container, int32_t pwd, int32_t frameGap);
    /// The grid digit (1 to 9) of a UI position on the current screen.
    static int GridDigit(const glm::vec2& pos);
    static void Push(TouchRecords& container, int32_t frame, const glm::vec2& pos);
};
