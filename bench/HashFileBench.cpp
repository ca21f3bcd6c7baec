// Parsing a 20,000-line hash file into the client's records, against the plain way of
// reading the same lines: split at line feeds and the comma, parse the hex, insert into a
// std::unordered_map. The ratio is what the records cost beyond that; splitting alone is
// shown for scale.

#include <string>
#include <string_view>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/core/Hash128.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

#include "startup/release/AssetBundleFileInfo.h"

namespace {

const std::string& HashFileText() {
    static const std::string s_text = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            text +=
                fmt::format("assets/bundles/group{}/bundle{}.unity3d,{:08x}{:08x}{:08x}{:08x}\n",
                            i % 97, i, i * 2654435761u, i + 1, i ^ 0x5bd1e995, 7u * i + 3);
        }
        return text;
    }();
    return s_text;
}

void HashFileLineSplit(benchmark::State& state) {
    const std::string_view text = HashFileText();
    for (auto _ : state) {
        size_t lines = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            benchmark::DoNotOptimize(text.substr(start, end - start));
            ++lines;
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}

void HashFilePlainMap(benchmark::State& state) {
    const std::string_view text = HashFileText();
    for (auto _ : state) {
        std::unordered_map<std::string, engine::Hash128> hashes;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            const std::string_view line = text.substr(start, end - start);
            const size_t comma = line.find(',');
            if (comma != std::string_view::npos) {
                hashes[std::string(line.substr(0, comma))] =
                    engine::Hash128::Parse(line.substr(comma + 1));
            }
            start = end + 1;
        }
        benchmark::DoNotOptimize(hashes.size());
    }
}

void HashFileParse(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const std::string_view text = HashFileText();
    for (auto _ : state) {
        // A fresh client's records each pass, made and dropped inside the timing as the
        // baseline's map is.
        engine::StateStore records;
        engine::StateStore::Scope scope(records);
        AssetBundleFileInfo::ParseLocalHashFile(text);
        benchmark::DoNotOptimize(
            AssetBundleFileInfo::GetFileInfo("assets/bundles/group0/bundle0.unity3d"));
    }
}

}  // namespace

BENCHMARK(HashFilePlainMap)->Name("HashFile.base_plain_map")->Unit(benchmark::kMicrosecond);
BENCHMARK(HashFileLineSplit)->Name("HashFile.line_split_only")->Unit(benchmark::kMicrosecond);
BENCHMARK(HashFileParse)->Name("HashFile.parse")->Unit(benchmark::kMicrosecond);
