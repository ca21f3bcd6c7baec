// Every Utility parser on arbitrary text: the first byte is the separator, the rest the
// source. Checks the invariants the callers rely on, not just the absence of crashes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/Log.h"

#include "util/Utility.h"

namespace {

// Aborts instead of using assert, so a failed check still ends the process in builds that define
// NDEBUG.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

size_t CountOf(std::string_view text, char c) {
    size_t count = 0;
    for (char x : text) {
        count += x == c ? 1 : 0;
    }
    return count;
}

template <typename Vector>
void CheckVectorResult(const Vector& v, const std::string& error, std::string_view prefix,
                       std::string_view source) {
    // An empty error says nothing about the vector. A set one must be the prefix plus the whole
    // source, and the result must then be the zero value, not half-read components.
    if (!error.empty()) {
        Check(error == std::string(prefix) + std::string(source));
        Check(v == Vector(0.0f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const char separator = static_cast<char>(data[0]);
    const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);

    const int value = Utility::TryPraseVal(source, 7);
    const int64_t wide = Utility::TryPraseLong(source, 7);
    // Whatever reads as a 32-bit integer reads as the same 64-bit integer.
    if (value != 7) {
        // A value of 7 is skipped because it may be the fallback: a number too wide for int can
        // give 7 there and its real value in wide.
        Check(wide == value);
    }
    const float number = Utility::TryPraseFloat(source, 0.5f);
    // NaN is the one value that differs from itself.
    Check(number == number);         // never NaN
    // Infinity minus infinity is NaN, which fails this comparison.
    Check(number - number == 0.0f);  // never infinite
    (void)Utility::TryPraseBool(source, true);

    const std::vector<int> values = Utility::TryPraseVals(source, separator, 3);
    // Empty pieces count too: with ',' as separator, "1,,2" holds two separators and must give
    // three values, and an empty source must give one.
    Check(values.size() == CountOf(source, separator) + 1);

    // One error string serves the three parsers below, so one that succeeds without clearing an
    // earlier text fails its prefix check.
    std::string error;
    CheckVectorResult(Utility::TryPraseVec2(source, separator, &error), error,
                      "TryPraseVec2 error: ", source);
    CheckVectorResult(Utility::TryPraseVec3(source, separator, &error), error,
                      "TryPraseVec3 error: ", source);
    const engine::Rect rect = Utility::TryPraseRect(source, separator, &error);
    if (!error.empty()) {
        Check(error == "TryPraseRect error: " + std::string(source));
        Check(rect == engine::Rect());
    }

    // Both arguments come from the input: five bytes split into two and three, and a single byte
    // leaves the first part empty.
    const size_t half = source.size() / 2;
    const int count = Utility::TotalSubStringCount(source.substr(0, half), source.substr(half));
    Check(count >= 0);

    // Nine bytes are the separator plus the eight of an int64_t, copied with memcpy because data +
    // 1 may be unaligned.
    if (size >= 9) {
        int64_t bytes = 0;
        std::memcpy(&bytes, data + 1, sizeof bytes);
        Check(!Utility::FormatSimpleByteCount(bytes).empty());
        Check(!Utility::FormatSimpleTime(bytes).empty());
    }
    return 0;
}
