#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Rect.h"
#include "engine/loop/Time.h"

#include "util/DateTimeParts.h"

/// Small text helpers shared by the host: lenient parsing with defaults, substring
/// counts, short byte counts and durations, date-derived version texts, folder creation.
///
/// Numbers: optional white space (space, \t \n \v \f \r) around the number and one
/// leading '+' or '-'; integers are decimal digits in range of their type; floats take
/// '.' as the decimal point and an optional exponent, must be finite and in float
/// range (a value too small for a float reads as zero). No group separators, no hex.
/// Nothing here depends on the process locale.
class Utility {
public:
    Utility() = delete;

    /// "true"/"false" in any letter case; else a 32-bit integer, true when > 0; else
    /// defaultVal.
    static bool TryPraseBool(std::string_view source, bool defaultVal);
    static int TryPraseVal(std::string_view source, int defaultVal);
    static float TryPraseFloat(std::string_view source, float defaultVal);
    static int64_t TryPraseLong(std::string_view source, int64_t defaultVal);
    /// One entry per part between the sp2 characters; a part that is not an integer
    /// (an empty one too) gives defaultVal. An empty source is one empty part.
    static std::vector<int> TryPraseVals(std::string_view sources, char sp2, int defaultVal);

    /// "(x,y)" with sp2 as the separator; the parentheses are optional. An empty source
    /// gives the zero vector; a part that is not a number reads as 0. Any other count of
    /// parts fails: logs "TryPraseVec2 error: " followed by the source and gives the
    /// zero vector. error, when given, receives that text, and is cleared otherwise.
    static glm::vec2 TryPraseVec2(std::string_view sources, char sp2, std::string* error = nullptr);
    /// As TryPraseVec2 with three parts; failure text "TryPraseVec3 error: ".
    static glm::vec3 TryPraseVec3(std::string_view sources, char sp2, std::string* error = nullptr);
    /// As TryPraseVec2 with four parts read as x-min, y-min, x-max, y-max; failure text
    /// "TryPraseRect error: ".
    static engine::Rect TryPraseRect(std::string_view sources, char sp2,
                                     std::string* error = nullptr);

    /// Game seconds since start.
    static float curTime() { return engine::Time::time(); }

    /// Non-overlapping occurrences of subString, counted from the left; 0 for an empty
    /// subString.
    static int TotalSubStringCount(std::string_view sources, std::string_view subString);
    /// Every non-overlapping occurrence of from, left to right, replaced by to (replaced
    /// text is not searched again); an empty from changes nothing. Texts from servers and
    /// scripts fill their "{0}" this way, so other braces never fail as a format.
    static std::string ReplaceAll(std::string_view text, std::string_view from,
                                  std::string_view to);
    /// "1023B", "1.5KB", "5.1MB": one decimal, rounded half away from zero.
    static std::string FormatSimpleByteCount(int64_t byteCount);
    /// The two largest units of a duration in seconds ("1天1小时", "59分59秒", "59秒");
    /// smaller units are dropped, not rounded.
    static std::string FormatSimpleTime(int64_t totalSeconds);
    /// second + minute*60 + hour*3600 + day*86400 + month*2678400 in lower-case hex
    /// without leading zeros.
    static std::string FormatVersionByDataTime(const DateTimeParts& dateTime);
    /// The text form of the hash with the words year*100+month, day*100+hour,
    /// minute*100+second and millisecond.
    static std::string FormatHash128ByDataTime(const DateTimeParts& dateTime);

    /// Creates, with missing parents, filePath itself (isDir) or the folder that holds
    /// it. A file-system error is logged; true when the folder exists afterwards.
    static bool CheckFolder(std::string_view filePath, bool isDir);
};
