// Parsing a 20,000-line hash file against only splitting the same text into lines: the
// ratio is what the comma split, the hex parse and the registry cost on top.

#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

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

void HashFileParse(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const std::string_view text = HashFileText();
    for (auto _ : state) {
        AssetBundleFileInfo::Reset();
        AssetBundleFileInfo::ParseLocalHashFile(text);
        benchmark::DoNotOptimize(AssetBundleFileInfo::names().size());
    }
    AssetBundleFileInfo::Reset();
}

}  // namespace

BENCHMARK(HashFileLineSplit)->Name("HashFile.base_line_split")->Unit(benchmark::kMicrosecond);
BENCHMARK(HashFileParse)->Name("HashFile.parse")->Unit(benchmark::kMicrosecond);
