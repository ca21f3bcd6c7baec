// Opening a bundle and reading every asset, against LZ4-decompressing the same payloads
// with nothing around them. The ratio is the format's cost: the copy of the file that
// LoadFromMemory takes, the CRC over the whole file, the table checks and the name lookups.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <lz4.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"

namespace {

constexpr int kAssetCount = 50;

struct Sample {
    std::vector<uint8_t> file;
    std::vector<std::string> names;
    std::vector<std::vector<char>> payloads;  ///< the LZ4 blocks, as stored in the file
    std::vector<int> sizes;                   ///< their uncompressed sizes
};

// Template-like JSON text from 1 KB to 32 KB per asset: the kind of content bundles carry.
std::string MakeText(std::mt19937& random, size_t bytes) {
    static const char* kWords[] = {"Panel",  "Button", "Image",  "Label",    "position",
                                   "active", "layer",  "fields", "children", "Transform"};
    std::string text = "{\"objects\": [";
    while (text.size() < bytes) {
        text += fmt::format("{{\"name\": \"{}{}\", \"layer\": {}, \"{}\": [{}, {}, {}]}},",
                            kWords[random() % 10], random() % 1000, random() % 32,
                            kWords[random() % 10], random() % 100, random() % 100, random() % 100);
    }
    text.back() = ']';
    return text + "}";
}

const Sample& GetSample() {
    static const Sample sample = [] {
        Sample s;
        std::mt19937 random(42);
        engine::BundleWriter writer;
        for (int i = 0; i < kAssetCount; ++i) {
            const std::string name = fmt::format("ui/window_{:02}", i);
            writer.AddText(name, engine::AssetType::Template,
                           MakeText(random, 1024 + random() % (31 * 1024)));
            s.names.push_back(name);
        }
        s.file = writer.Finish();
        std::string error;
        const auto bundle = engine::AssetBundle::LoadFromMemory(s.file, "bench", &error);
        if (bundle == nullptr) {
            fmt::print(stderr, "{}\n", error);
            std::abort();
        }
        for (const engine::BundleAssetInfo& info : bundle->assets()) {
            const char* at = reinterpret_cast<const char*>(s.file.data() + info.offset);
            s.payloads.emplace_back(at, at + info.storedSize);
            s.sizes.push_back(static_cast<int>(info.size));
        }
        return s;
    }();
    return sample;
}

void RawLz4(benchmark::State& state) {
    const Sample& s = GetSample();
    for (auto _ : state) {
        for (size_t i = 0; i < s.payloads.size(); ++i) {
            std::vector<uint8_t> out(static_cast<size_t>(s.sizes[i]));
            const int n =
                LZ4_decompress_safe(s.payloads[i].data(), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(s.payloads[i].size()), s.sizes[i]);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.file.size()));
}

void ReadAll(benchmark::State& state) {
    const Sample& s = GetSample();
    for (auto _ : state) {
        auto bundle = engine::AssetBundle::LoadFromMemory(s.file, "bench");
        for (const std::string& name : s.names) {
            auto bytes = bundle->ReadAssetBytes(name);
            benchmark::DoNotOptimize(bytes->data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.file.size()));
}

}  // namespace

BENCHMARK(RawLz4)->Name("BundleOpen.base_raw_lz4");
BENCHMARK(ReadAll)->Name("BundleOpen.read_all");
