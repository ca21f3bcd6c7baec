/*
 * Parses numbers, vectors and rectangles from text and formats sizes, durations and date-derived
 * versions. The parsers in utility_private report failure by returning false and leave the output
 * untouched; the public methods turn that into the caller's default. The vector and rectangle
 * readers share SplitFloats, which forgives a bad number but not a wrong count of parts, and Fail,
 * which both logs and hands back the message.
 */
#include "util/Utility.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/AsciiText.h"
#include "engine/core/Hash128.h"
#include "engine/log/Log.h"

#include "util/FileTool.h"
#include "util/UtilityPrivate.h"

// Everything below reads and writes numbers with std::from_chars and integer formatting
// only: strtod, iostreams and printf follow the process locale, which turns "1.5" into 1
// under a comma-decimal locale.

namespace utility_private {

namespace {

// Takes off the white space and one sign. from_chars takes no '+' and no white space,
// and must not see a second sign either ("+-5").
bool TakeSign(std::string_view& text, bool& negative) {
    text = engine::AsciiText::Trim(text);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Fails on an empty text, a lone sign or a second sign. A space after the sign, as in "- 5",
    // passes here but is then refused by from_chars.
    return !text.empty() && text.front() != '+' && text.front() != '-';
}

}  // namespace

bool TryParseBoolWord(std::string_view text, bool& value) {
    text = engine::AsciiText::Trim(text);
    if (engine::AsciiText::EqualsIgnoreCase(text, "true")) {
        value = true;
        return true;
    }
    if (engine::AsciiText::EqualsIgnoreCase(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

// Reads the digits as an unsigned magnitude and applies the sign last, because the magnitude of
// INT64_MIN, 2^63, does not fit in an int64_t.
bool TryParseInt64(std::string_view text, int64_t& value) {
    bool negative = false;
    if (!TakeSign(text, negative)) {
        return false;
    }
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude);
    // The whole text must be used up, so "12abc" and "1.5" fail instead of reading as 12 and 1.
    if (ec != std::errc() || ptr != end) {
        return false;
    }
    // The negative side reaches one further than the positive: 9223372036854775808 is accepted
    // only with a minus sign.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
    if (magnitude > limit) {
        return false;
    }
    // Unsigned wrap-around, then a modular conversion: exact for INT64_MIN too.
    value = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
    return true;
}

// Parses at 64 bits and then checks the range, so "2147483648" is refused rather than wrapped to a
// negative number.
bool TryParseInt32(std::string_view text, int32_t& value) {
    int64_t wide = 0;
    if (!TryParseInt64(text, wide) || wide < INT32_MIN || wide > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(wide);
    return true;
}

bool TryParseFloat(std::string_view text, float& value) {
    bool negative = false;
    if (!TakeSign(text, negative)) {
        return false;
    }
    const char* end = text.data() + text.size();
    float parsed = 0.0f;
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed, std::chars_format::general);
    // Takes "1e-60" as 0 and refuses "1e60": neither fits a float, but as doubles the first is
    // below 1 and the second is not. The ptr test keeps text with trailing characters out of this
    // branch.
    if (ec == std::errc::result_out_of_range && ptr == end) {
        // Out of float range means it rounded to zero or to infinity; a double tells which.
        double wide = 0.0;
        const auto wideResult = std::from_chars(text.data(), end, wide, std::chars_format::general);
        if (wideResult.ec != std::errc() || std::fabs(wide) >= 1.0) {
            return false;
        }
        parsed = 0.0f;
        ec = std::errc();
    }
    // from_chars also reads "inf" and "nan": no caller wants those from a text.
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace utility_private

namespace {

using namespace utility_private;

// Splits at sp2 after taking every '(' and ')' off both ends. False unless there are
// exactly count parts; a part that is not a number reads as 0.
bool SplitFloats(std::string_view sources, char sp2, float* values, size_t count) {
    // The parentheses need not match or balance: "(1,2)", "1,2" and "((1,2" all read alike.
    while (!sources.empty() && (sources.front() == '(' || sources.front() == ')')) {
        sources.remove_prefix(1);
    }
    while (!sources.empty() && (sources.back() == '(' || sources.back() == ')')) {
        sources.remove_suffix(1);
    }
    size_t parts = 0;
    size_t begin = 0;
    while (true) {
        const size_t at = sources.find(sp2, begin);
        const std::string_view part = sources.substr(
            begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        // Parts beyond count are still counted but not stored, so the caller's array is never
        // overrun and "1,2,3" read for two values ends with parts = 3 and fails. A trailing
        // separator adds an empty part, so "1,2," fails too.
        if (parts < count) {
            float value = 0.0f;
            values[parts] = TryParseFloat(part, value) ? value : 0.0f;
        }
        ++parts;
        if (at == std::string_view::npos) {
            break;
        }
        begin = at + 1;
    }
    return parts == count;
}

// Writes the failure line and hands it to the caller's error text.
void Fail(std::string_view failureText, std::string_view sources, std::string* error) {
    std::string line = fmt::format("{}{}", failureText, sources);
    // The copy has to come before the log call, which moves line away.
    if (error != nullptr) {
        *error = line;
    }
    engine::Log::Write(engine::LogType::Error, std::move(line));
}

// Called first by each reader, so a message left from an earlier call can't be taken for a failure
// of this one; an empty text afterwards means success.
void ClearError(std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
}

}  // namespace

// Tries the words before the number. "2" is true, "0" and "-1" are false, and "1.5" is neither a
// word nor an integer, so it gives defaultVal.
bool Utility::TryPraseBool(std::string_view source, bool defaultVal) {
    bool word = false;
    if (TryParseBoolWord(source, word)) {
        return word;
    }
    int32_t number = 0;
    if (TryParseInt32(source, number)) {
        return number > 0;
    }
    return defaultVal;
}

int Utility::TryPraseVal(std::string_view source, int defaultVal) {
    int32_t value = 0;
    return TryParseInt32(source, value) ? value : defaultVal;
}

float Utility::TryPraseFloat(std::string_view source, float defaultVal) {
    float value = 0.0f;
    return TryParseFloat(source, value) ? value : defaultVal;
}

int64_t Utility::TryPraseLong(std::string_view source, int64_t defaultVal) {
    int64_t value = 0;
    return TryParseInt64(source, value) ? value : defaultVal;
}

// The last part has no separator after it, so it is added on the way out; the result therefore has
// at least one entry. "1,,x" split at ',' with default 7 gives 1, 7, 7.
std::vector<int> Utility::TryPraseVals(std::string_view sources, char sp2, int defaultVal) {
    std::vector<int> values;
    size_t begin = 0;
    while (true) {
        const size_t at = sources.find(sp2, begin);
        if (at == std::string_view::npos) {
            values.push_back(TryPraseVal(sources.substr(begin), defaultVal));
            return values;
        }
        values.push_back(TryPraseVal(sources.substr(begin, at - begin), defaultVal));
        begin = at + 1;
    }
}

glm::vec2 Utility::TryPraseVec2(std::string_view sources, char sp2, std::string* error) {
    ClearError(error);
    float v[2] = {};
    // An empty source is not a failure: it gives zeros without logging, and error stays cleared.
    if (sources.empty()) {
        return {};
    }
    if (!SplitFloats(sources, sp2, v, 2)) {
        Fail("TryPraseVec2 error: ", sources, error);
        return {};
    }
    return {v[0], v[1]};
}

glm::vec3 Utility::TryPraseVec3(std::string_view sources, char sp2, std::string* error) {
    ClearError(error);
    float v[3] = {};
    if (sources.empty()) {
        return {};
    }
    if (!SplitFloats(sources, sp2, v, 3)) {
        Fail("TryPraseVec3 error: ", sources, error);
        return {};
    }
    return {v[0], v[1], v[2]};
}

engine::Rect Utility::TryPraseRect(std::string_view sources, char sp2, std::string* error) {
    ClearError(error);
    float v[4] = {};
    if (sources.empty()) {
        return {};
    }
    if (!SplitFloats(sources, sp2, v, 4)) {
        Fail("TryPraseRect error: ", sources, error);
        return {};
    }
    return engine::Rect::MinMaxRect(v[0], v[1], v[2], v[3]);
}

std::string Utility::ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty from would be found again at the same place each time and the loop would never
    // advance.
    if (from.empty()) {
        return std::string(text);
    }
    std::string out;
    size_t start = 0;
    // Searches the source text and not out, so a to that contains from is not expanded again.
    // Replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::string_view::npos);
    return out;
}

// Continues after the whole match, so "aaaa" holds "aa" twice, not three times. An empty subString
// would never advance and is answered up front.
int Utility::TotalSubStringCount(std::string_view sources, std::string_view subString) {
    if (subString.empty()) {
        return 0;
    }
    int count = 0;
    size_t at = sources.find(subString);
    while (at != std::string_view::npos) {
        ++count;
        at = sources.find(subString, at + subString.size());
    }
    return count;
}

std::string Utility::FormatSimpleByteCount(int64_t byteCount) {
    // Negative counts also leave here, printed as they are, so the conversion to unsigned below
    // sees only positive values.
    if (byteCount < 1024) {
        return fmt::format("{}B", byteCount);
    }
    const bool kilo = byteCount < 1048576;
    const uint64_t unit = kilo ? 1024 : 1048576;
    const uint64_t n = static_cast<uint64_t>(byteCount);
    // Tenths of the unit, rounded half up (n is positive, so that is away from zero).
    // Whole units and the remainder apart keep the products far from overflow.
    const uint64_t tenths = n / unit * 10 + ((n % unit) * 20 + unit) / (2 * unit);
    // For 1536 bytes, tenths is 10 + (512 * 20 + 1024) / 2048 = 15, printed as "1.5KB". The unit
    // is chosen before rounding, so 1048575 bytes gives 10240 tenths and prints "1024.0KB", not
    // "1.0MB".
    return fmt::format("{}.{}{}", tenths / 10, tenths % 10, kilo ? "KB" : "MB");
}

// Tests the largest unit first, and the remainder operator takes off that unit before the next is
// divided out: 90061 seconds is 1 day with 3661 left, so 1 hour, and the last 61 seconds are
// dropped.
std::string Utility::FormatSimpleTime(int64_t totalSeconds) {
    const int64_t s = totalSeconds;
    if (s >= 86400) {
        return fmt::format("{}天{}小时", s / 86400, s % 86400 / 3600);
    }
    if (s >= 3600) {
        return fmt::format("{}小时{}分", s / 3600, s % 3600 / 60);
    }
    if (s >= 60) {
        return fmt::format("{}分{}秒", s / 60, s % 60);
    }
    return fmt::format("{}秒", s % 60);
}

std::string Utility::FormatVersionByDataTime(const DateTimeParts& dateTime) {
    // A month counts as 31 days (31 * 86400 = 2678400), so ordinary dates within a year keep their
    // order. The year is not part of the sum, so the same moment in two years gives the same text.
    // Midnight on 1 January is 86400 + 2678400 = 2764800, or "2a3000".
    const int64_t v = int64_t{dateTime.second} + int64_t{dateTime.minute} * 60 +
                      int64_t{dateTime.hour} * 3600 + int64_t{dateTime.day} * 86400 +
                      int64_t{dateTime.month} * 2678400;
    return fmt::format("{:x}", v);
}

std::string Utility::FormatHash128ByDataTime(const DateTimeParts& dateTime) {
    // Two decimal digits are kept for low, so year 2024 and month 5 give 202405. The product is
    // taken in 64 bits, so it can't overflow before it is narrowed to the hash word.
    const auto word = [](int high, int low) {
        return static_cast<uint32_t>(int64_t{high} * 100 + low);
    };
    return engine::Hash128(word(dateTime.year, dateTime.month), word(dateTime.day, dateTime.hour),
                           word(dateTime.minute, dateTime.second),
                           static_cast<uint32_t>(dateTime.millisecond))
        .ToString();
}

bool Utility::CheckFolder(std::string_view filePath, bool isDir) {
    return FileTool::CheckFolder(filePath, isDir);
}
