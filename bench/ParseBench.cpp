// The Utility number parsers against std::from_chars on the same texts. The parsers
// add white space, sign and range handling around from_chars; these ratios show its cost.

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "util/Utility.h"

namespace {

// The last two long entries are the largest and smallest 32-bit int, so both parsers also run at
// the edges of the range. No text here has white space or a leading plus sign, which
// std::from_chars rejects, so both sides can read the same list.
const std::vector<std::string> kInts = {"0",     "42",         "-17",         "123456",
                                        "99999", "2147483647", "-2147483648", "7"};
// Includes both int64_t limits, and values such as 1234567890123 that do not fit in 32 bits.
const std::vector<std::string> kLongs = {
    "0",     "-1", "1234567890123", "9223372036854775807", "-9223372036854775808",
    "86400", "31", "1700000000"};
// Mixes plain decimals, exponents and a whole number; from_chars takes all of these in its default
// general format.
const std::vector<std::string> kFloats = {"1.5",       "-0.25", "3.14159", "1e3",
                                          "123456.75", "0.001", "-2.5e-3", "42"};

// One iteration parses the whole list, so with eight texts the reported time covers eight parses,
// not one. The IntTryPraseVal, LongTryPraseLong and FloatTryPraseFloat loops have the same shape,
// which keeps their times comparable.
template <typename T>
void FromChars(benchmark::State& state, const std::vector<std::string>& inputs) {
    for (auto _ : state) {
        for (const std::string& s : inputs) {
            T value{};
            std::from_chars(s.data(), s.data() + s.size(), value);
            // Without this the unused value would let the compiler drop the parse.
            benchmark::DoNotOptimize(value);
        }
    }
}

void IntFromChars(benchmark::State& state) {
    FromChars<int>(state, kInts);
}
void LongFromChars(benchmark::State& state) {
    FromChars<int64_t>(state, kLongs);
}
void FloatFromChars(benchmark::State& state) {
    FromChars<float>(state, kFloats);
}

void IntTryPraseVal(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& s : kInts) {
            benchmark::DoNotOptimize(Utility::TryPraseVal(s, 0));
        }
    }
}

void LongTryPraseLong(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& s : kLongs) {
            benchmark::DoNotOptimize(Utility::TryPraseLong(s, 0));
        }
    }
}

void FloatTryPraseFloat(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& s : kFloats) {
            benchmark::DoNotOptimize(Utility::TryPraseFloat(s, 0.0f));
        }
    }
}

}  // namespace

BENCHMARK(IntFromChars)->Name("parse_int.base_from_chars");
BENCHMARK(IntTryPraseVal)->Name("parse_int.try_prase_val");
BENCHMARK(LongFromChars)->Name("parse_long.base_from_chars");
BENCHMARK(LongTryPraseLong)->Name("parse_long.try_prase_long");
BENCHMARK(FloatFromChars)->Name("parse_float.base_from_chars");
BENCHMARK(FloatTryPraseFloat)->Name("parse_float.try_prase_float");
