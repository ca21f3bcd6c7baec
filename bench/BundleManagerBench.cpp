// Loading 1,000 bundles with their dependencies from the persistent folder through the
// bundle manager and its per-frame update, against opening and reading the same files
// directly: the ratio is what the manager, the background reads and the frames cost.

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/web/WebWorker.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "startup/release/AssetBundleFileInfo.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 1000;

struct Release {
    fs::path dir;
    std::vector<std::string> names;
    std::vector<engine::BundleManifestEntry> entries;
    std::string persistentHashes;
};

// Each bundle holds three small assets and depends on up to three earlier bundles, as
// windows depend on atlases and shared fonts.
const Release& TheRelease() {
    static const Release s_release = [] {
        Release release;
        release.dir = fs::temp_directory_path() / fmt::format("veldor-bench-{}", ::getpid());
        std::mt19937 random(7);
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = fmt::format("assets/group{}/bundle{}.unity3d", i % 31, i);
            engine::BundleWriter writer;
            for (int a = 0; a < 3; ++a) {
                std::string text;
                for (int line = 0; line < 40; ++line) {
                    text += fmt::format("{{\"name\": \"node{}_{}\", \"value\": {}}}\n", a, line,
                                        random() % 1000);
                }
                writer.AddText(fmt::format("asset{}.txt", a), engine::AssetType::Text, text);
            }
            writer.WriteFile((release.dir / name).string());
            engine::BundleManifestEntry entry{name, writer.ContentHash(), {}};
            const int deps = i == 0 ? 0 : static_cast<int>(random() % 4);
            for (int d = 0; d < deps; ++d) {
                const std::string& dep = release.names[random() % release.names.size()];
                if (std::find(entry.directDependencies.begin(), entry.directDependencies.end(),
                              dep) == entry.directDependencies.end()) {
                    entry.directDependencies.push_back(dep);
                }
            }
            release.persistentHashes += name + "," + entry.hash.ToString() + "\n";
            release.names.push_back(name);
            release.entries.push_back(std::move(entry));
        }
        return release;
    }();
    return s_release;
}

size_t ReadAll(engine::AssetBundle& bundle) {
    size_t bytes = 0;
    for (const auto& info : bundle.assets()) {
        bytes += bundle.ReadAssetBytes(info.name).value_or(std::vector<uint8_t>{}).size();
    }
    return bytes;
}

void DirectRead(benchmark::State& state) {
    const Release& release = TheRelease();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& name : release.names) {
            auto bundle = engine::AssetBundle::LoadFromFile((release.dir / name).string());
            bytes += ReadAll(*bundle);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void ManagerLoad(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const Release& release = TheRelease();
    engine::ApplicationSettings settings;
    settings.persistentDataPath = release.dir.string();
    settings.platform = engine::RuntimePlatform::Android;
    auto manifest = engine::BundleManifest::Parse(
        engine::BundleManifest::ToJson(release.entries, {}), "Android");
    for (auto _ : state) {
        // A client of its own each round, which closes its bundles when it ends, as the
        // direct read closes its files.
        engine::Runtime runtime(std::make_unique<engine::SimulatedClock>(), settings);
        AssetBundleManager::Initialize("http://unused/", "jar:file://unused!/assets/");
        AssetBundleManager::SetManifest(manifest);
        AssetBundleFileInfo::ParsePersistentHashFile(release.persistentHashes);
        for (const auto& entry : release.entries) {
            AssetBundleFileInfo::GetFileInfo(entry.name)->remote = entry.hash;
        }
        std::vector<std::shared_ptr<AssetBundleLoadOperation>> ops;
        ops.reserve(release.names.size());
        for (const std::string& name : release.names) {
            ops.push_back(AssetBundleManager::LoadBundleAsync(name));
        }
        // Plain operations leave the update list once their bundle and dependencies are open.
        while (AssetBundleManager::progressingOperationCount() > 0) {
            runtime.Tick();
        }
        size_t bytes = 0;
        for (const auto& op : ops) {
            bytes += ReadAll(*op->assetBundle());
        }
        benchmark::DoNotOptimize(bytes);
    }
    engine::WebWorker::Shutdown();
}

}  // namespace

BENCHMARK(DirectRead)->Name("BundleLoad1000.base_direct_read")->Unit(benchmark::kMillisecond);
BENCHMARK(ManagerLoad)->Name("BundleLoad1000.manager")->Unit(benchmark::kMillisecond);
