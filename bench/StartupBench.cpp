// A start with every bundle already current in the persistent folder (300 script bundles,
// 50 audio and 50 effect bundles), from the creation of the first scene to the bootstrap
// chunk, on the simulated clock, against reading and decompressing the same bundle files
// directly: the ratio is what the start-up sequence costs above the bytes it must read.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "engine/archive/AssetBundle.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

#include "app/pack/ReleasePacker.h"
#include "app/run/ClientHost.h"
#include "app/serve/DevResourceServer.h"
#include "startup/release/BuildSettings.h"
#include "startup/sequence/Main.h"
#include "tests/support/ClipFiles.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScriptBundles = 300;
constexpr int kAudioBundles = 50;
constexpr int kEffectBundles = 50;

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct World {
    fs::path dir;
    std::unique_ptr<DevResourceServer> server;
    std::vector<fs::path> bundleFiles;

    ClientOptions Options() const {
        ClientOptions options;
        options.resourceHost = fmt::format("127.0.0.1:{}", server->port());
        options.persistentDataPath = (dir / "persistent").string();
        options.builtinDataPath = (dir / "release/builtin").string();
        options.resourcesPath = ClientHost::DefaultResourcesPath();
        options.simulatedClock = true;
        options.console = false;
        options.answer = ClientOptions::Answer::Ok;
        return options;
    }
};

// Frames until the bootstrap chunk has run (or the client quit).
void RunToScript(ClientHost& host) {
    engine::Runtime& runtime = host.runtime();
    while (!Main::isScriptReady() && !runtime.quitRequested()) {
        runtime.Tick();
    }
}

const World& TheWorld() {
    static World* s_world = [] {
        auto* world = new World;
        world->dir = fs::temp_directory_path() / fmt::format("veldor-startup-bench-{}", ::getpid());
        // The release and the persistent folder go with the process.
        static const fs::path s_dir = world->dir;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(s_dir, ignored);
        });
        const fs::path content = world->dir / "content";
        Write(content / "release.json",
              R"({"resourceVersion": 1, "platform": "Android", "builtin": []})");
        Write(content / "scripts/Main.lua",
              "local M = {}\nfunction M.Main() Quit() end\nreturn M\n");
        // Sizes as a small mobile game has them: script bundles of four modules (about 12 KB
        // of Lua), audio clips of 64 KB and effects of a template with 16 KB of data, the last
        // two already compressed (random bytes) as encoded sounds and textures are.
        std::mt19937 random(11);
        auto noise = [&random](size_t size) {
            std::string bytes(size, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random() & 0xff);
            }
            return bytes;
        };
        for (int i = 0; i < kScriptBundles - 1; ++i) {
            for (const char* module : {"Model", "View", "Control", "Data"}) {
                std::string body = "local M = {}\n";
                for (int line = 0; line < 60; ++line) {
                    body += fmt::format("M.value{} = {{ name = 'entry {}', weight = {} }}\n", line,
                                        random() % 100000, random() % 1000);
                }
                Write(content / fmt::format("scripts/Part{}/{}.lua", i, module),
                      body + "return M\n");
            }
        }
        // The packer decodes every clip: real Ogg Vorbis, one encoding for all of them.
        const std::vector<uint8_t> ogg =
            testsupport::MakeOgg(testsupport::Tone(440.0, 4.5, 44100, 2, 0.3), 2, 44100);
        for (int i = 0; i < kAudioBundles; ++i) {
            Write(content / fmt::format("assets/audios/sound{}.unity3d/sound{}.ogg", i, i),
                  std::string(ogg.begin(), ogg.end()));
        }
        for (int i = 0; i < kEffectBundles; ++i) {
            const fs::path bundle = content / fmt::format("assets/effects/fx{}.unity3d", i);
            Write(bundle / fmt::format("fx{}.json", i),
                  fmt::format(R"({{"name": "fx{}", "components": []}})", i));
            Write(bundle / fmt::format("fx{}_data.bytes", i), noise(16 * 1024));
        }
        std::string error;
        ReleasePacker packer(BuildSettings::current());
        if (!packer.Pack(content, world->dir / "release", std::nullopt, &error)) {
            engine::Log::Error("startup bench: pack failed: {}", error);
            return world;
        }
        world->server = std::make_unique<DevResourceServer>(world->dir / "release/server");
        world->server->SetLog([](const std::string&) {});
        world->server->Start(0, &error);
        {
            // The first start downloads everything; later ones find it all current.
            ClientHost host(world->Options());
            RunToScript(host);
        }
        for (const auto& entry :
             fs::recursive_directory_iterator(world->dir / "persistent/assets")) {
            if (entry.is_regular_file() && entry.path().extension() == ".unity3d") {
                world->bundleFiles.push_back(entry.path());
            }
        }
        return world;
    }();
    return *s_world;
}

void ReadBundles(benchmark::State& state) {
    const World& world = TheWorld();
    for (auto _ : state) {
        for (const fs::path& file : world.bundleFiles) {
            auto bundle = engine::AssetBundle::LoadFromFile(file.string());
            benchmark::DoNotOptimize(bundle && bundle->VerifyContent());
        }
    }
    state.counters["bundles"] = static_cast<double>(world.bundleFiles.size());
}
BENCHMARK(ReadBundles)
    ->Name("StartupCurrent400.base_read_bundles")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void StartToBootstrapChunk(benchmark::State& state) {
    const World& world = TheWorld();
    if (!world.server) {
        state.SkipWithError("the release could not be packed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            state.ResumeTiming();
            ClientHost host(world.Options());
            RunToScript(host);
            state.PauseTiming();
            state.counters["frames"] = host.runtime().frameTime().frameCount;
            if (!Main::isScriptReady()) {
                state.SkipWithError("the start did not reach the bootstrap chunk");
                break;
            }
        }
        state.ResumeTiming();
    }
}
BENCHMARK(StartToBootstrapChunk)
    ->Name("StartupCurrent400.start_to_bootstrap_chunk")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
