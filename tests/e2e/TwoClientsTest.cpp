// Two whole clients in one process, each on a thread of its own: the demo game started
// against its own resource and game servers to its window and through its network part
// while the other does the same; one ends while the other still runs.
#include <algorithm>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"

#include "app/pack/ReleasePacker.h"
#include "app/run/ClientHost.h"
#include "app/serve/DemoGameServer.h"
#include "app/serve/DevResourceServer.h"
#include "bundles/AssetBundleManager.h"
#include "net/TcpClient.h"
#include "startup/release/BuildSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/UIManager.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace e2e {
namespace {

constexpr const char* kWindow = "UIDemo";
constexpr const char* kWindowBundle = "assets/ugui/prefabs/uidemo.unity3d";
// Generous: under ThreadSanitizer a start takes many times as long.
constexpr auto kPhaseLimit = std::chrono::seconds(120);

/// What a client sees of itself through the static accessors, on its own thread.
struct View {
    const void* runtime = nullptr;
    const void* luaState = nullptr;
    const void* window = nullptr;
    const void* tcpClient = nullptr;
    int32_t socketHashCode = 0;
    std::string tcpText;
    std::string remoteUrl;
    std::string persistentPath;
    std::vector<std::string> loadedBundles;
    int windowBundleRefs = -1;
    std::string luaMark;

    static View Now() {
        View v;
        v.runtime = engine::Runtime::Current();
        v.luaState = LuaState::current();
        v.window = UIManager::IsShow(kWindow) ? UIManager::Find(kWindow) : nullptr;
        v.remoteUrl = AssetBundleManager::remoteDownloadingURL();
        v.persistentPath = engine::Application::persistentDataPath();
        v.loadedBundles = AssetBundleManager::loadedAssetBundleKeys();
        v.windowBundleRefs = AssetBundleManager::ReferencedCount(kWindowBundle);
        if (engine::GameObject* object = engine::GameObject::Find("TcpClient.demo")) {
            if (const auto* client = object->GetComponent<GameNet::TcpClient>()) {
                v.tcpClient = client;
                v.socketHashCode = client->socketHashCode();
                v.tcpText = client->ToString();
            }
        }
        v.luaMark = Lua("return tostring(clientMark)");
        return v;
    }

    /// Runs a chunk in this thread's Lua state: its one (string) result, or the error.
    static std::string Lua(const std::string& chunk) {
        LuaState* state = LuaState::current();
        if (state == nullptr) {
            return "no Lua state";
        }
        lua_State* L = state->L();
        const int top = lua_gettop(L);
        int results = 0;
        std::string error;
        if (!state->DoString(chunk, "=test", &results, &error)) {
            return error;
        }
        const char* result = results > 0 ? lua_tostring(L, top + 1) : nullptr;
        std::string text = result != nullptr ? result : "not a string";
        lua_settop(L, top);
        return text;
    }
};

/// One client's world: its own servers and folders, and what it saw, filled on its thread.
struct Side {
    std::string name;
    fs::path dir;
    DevResourceServer resources;
    DemoGameServer game;
    std::vector<View> views;  // one at each meeting
    std::optional<int> exitCode;
    std::vector<std::string> demoLines;

    Side(std::string n, const fs::path& root, const fs::path& serverTree)
        : name(std::move(n)), dir(root / name), resources(serverTree) {}

    bool Saw(const std::string& step) const {
        return std::find(demoLines.begin(), demoLines.end(), step) != demoLines.end();
    }
};

/// Frames until done() holds (true), or the client quits or the time is up (false).
bool TickUntil(engine::Runtime& runtime, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPhaseLimit;
    while (!done()) {
        if (runtime.quitRequested() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        runtime.Tick();
    }
    return true;
}

class TwoClients : public ::testing::Test {
protected:
    TwoClients() {
        std::string error;
        ReleasePacker packer(BuildSettings::current());
        m_packed = packer.Pack(VELDOR_DEMO_DIR, m_dir.path() / "release", std::nullopt, &error);
        EXPECT_TRUE(m_packed) << error;
        for (const char* name : {"first", "second"}) {
            auto side = std::make_unique<Side>(name, m_dir.path(), m_dir.path() / "release/server");
            side->resources.SetLog([](const std::string&) {});
            side->game.SetLog([](const std::string&) {});
            side->game.SetPushInterval(std::chrono::milliseconds(50));
            EXPECT_TRUE(side->game.Start(0, &error)) << error;
            EXPECT_TRUE(side->resources.Start(0, &error)) << error;
            side->resources.SetGameServerPort(side->game.port());
            m_sides.push_back(std::move(side));
        }
    }
    ~TwoClients() override {
        for (auto& side : m_sides) {
            side->resources.Stop();
            side->game.Stop();
        }
    }

    /// The client of one side, on the calling thread: to its window, to its logged-in
    /// connection, to the connection's end, then to its end. At each of these it meets the
    /// other client and the test thread, and stands still while the test thread compares;
    /// the one that does not end first then waits until the other has ended and is gone (a
    /// point where no wall-clock wait of the game is near its limit). Every meeting is kept
    /// even after a failure, so that no thread waits for ever.
    void RunClient(Side& side, bool endsFirst, std::barrier<>& meet) {
        ClientOptions options;
        options.resourceHost = "127.0.0.1:" + std::to_string(side.resources.port());
        options.persistentDataPath = (side.dir / "persistent").string();
        options.builtinDataPath = (m_dir.path() / "release/builtin").string();
        options.resourcesPath = ClientHost::DefaultResourcesPath();
        options.traceFile = (side.dir / "trace.jsonl").string();
        options.answer = ClientOptions::Answer::Ok;
        options.nativeFile = std::string(VELDOR_DEMO_DIR) + "/native.json";
        options.console = false;
        auto host = std::make_unique<ClientHost>(options);
        bool ok = !host->error();
        EXPECT_TRUE(ok) << side.name << ": " << host->error().value_or("");
        const int listener = engine::Log::AddListener(
            [&side](const std::string& message, const std::string&, engine::LogType) {
                if (message.starts_with("demo: ")) {
                    side.demoLines.push_back(message.substr(6));
                }
            });
        engine::Runtime& runtime = host->runtime();
        const auto meeting = [&] {
            side.views.push_back(View::Now());
            meet.arrive_and_wait();  // the test thread compares
            meet.arrive_and_wait();
        };
        const auto runTo = [&](const std::string& step) {
            ok = ok && TickUntil(runtime, [&] { return side.Saw(step); });
            EXPECT_TRUE(ok) << side.name << " did not get to \"" << step << "\"";
        };
        const auto runToEnd = [&] {
            if (ok) {
                TickUntil(runtime, [] { return false; });
            }
            if (runtime.quitRequested()) {
                side.exitCode = runtime.exitCode();
            }
        };

        runTo("window shown");
        // Each client's Lua state takes a mark of its own.
        EXPECT_EQ(View::Lua("clientMark = '" + side.name + "' return clientMark"), side.name);
        meeting();
        runTo("echo ok");
        meeting();
        runTo("disconnected");
        meeting();
        if (endsFirst) {
            runToEnd();
            engine::Log::RemoveListener(listener);
            host.reset();
            meet.arrive_and_wait();  // gone
        } else {
            meet.arrive_and_wait();  // the other is gone
            side.views.push_back(View::Now());
            runToEnd();
            engine::Log::RemoveListener(listener);
        }
    }

    testsupport::TempDir m_dir;
    // Keeps the console quiet; each client's lines go to the listener on its own thread.
    testsupport::LogCapture m_quiet;
    std::optional<PackResult> m_packed;
    std::vector<std::unique_ptr<Side>> m_sides;
};

TEST_F(TwoClients, RunSideBySideEachSeeingOnlyItsOwnState) {
    ASSERT_TRUE(m_packed);
    Side& first = *m_sides[0];
    Side& second = *m_sides[1];
    std::barrier meet(3);
    std::thread a([&] { RunClient(first, true, meet); });
    std::thread b([&] { RunClient(second, false, meet); });

    // Whether both saw themselves there; each on its own.
    const auto compare = [&](size_t meeting) {
        SCOPED_TRACE("meeting " + std::to_string(meeting));
        if (first.views.size() <= meeting || second.views.size() <= meeting) {
            ADD_FAILURE() << "a client did not record its view";
            return false;
        }
        for (const Side* side : {&first, &second}) {
            SCOPED_TRACE(side->name);
            const View& v = side->views[meeting];
            EXPECT_NE(v.runtime, nullptr);
            EXPECT_NE(v.luaState, nullptr);
            EXPECT_NE(v.window, nullptr);
            EXPECT_EQ(v.luaMark, side->name);
            EXPECT_EQ(v.persistentPath, (side->dir / "persistent").string());
            EXPECT_THAT(v.remoteUrl, HasSubstr(":" + std::to_string(side->resources.port()) + "/"));
            EXPECT_THAT(v.loadedBundles, Contains(kWindowBundle));
            // The window's load holds its bundle; the bundle's opening is let go.
            EXPECT_EQ(v.windowBundleRefs, 1);
        }
        const View& one = first.views[meeting];
        const View& other = second.views[meeting];
        EXPECT_NE(one.runtime, other.runtime);
        EXPECT_NE(one.luaState, other.luaState);
        EXPECT_NE(one.window, other.window);
        return true;
    };

    // At their windows.
    meet.arrive_and_wait();
    compare(0);
    meet.arrive_and_wait();

    // Logged in, each over its own connection to its own game server.
    meet.arrive_and_wait();
    if (compare(1)) {
        for (const Side* side : {&first, &second}) {
            SCOPED_TRACE(side->name);
            const View& v = side->views[1];
            EXPECT_NE(v.tcpClient, nullptr);
            EXPECT_THAT(v.tcpText,
                        ::testing::EndsWith(":" + std::to_string(side->game.port()) + "]"));
            EXPECT_EQ(side->game.counts().connections, 1);
        }
        EXPECT_NE(first.views[1].tcpClient, second.views[1].tcpClient);
        EXPECT_NE(first.views[1].socketHashCode, second.views[1].socketHashCode);
    }
    meet.arrive_and_wait();

    // The connections closed.
    meet.arrive_and_wait();
    compare(2);
    meet.arrive_and_wait();

    // The first runs to its end and is destroyed meanwhile.
    meet.arrive_and_wait();
    a.join();
    b.join();

    // The second found all of its own as it was.
    ASSERT_EQ(second.views.size(), 4u);
    const View& before = second.views[2];
    const View& after = second.views[3];
    EXPECT_EQ(after.runtime, before.runtime);
    EXPECT_EQ(after.luaState, before.luaState);
    EXPECT_EQ(after.luaMark, second.name);
    EXPECT_EQ(after.window, before.window);
    EXPECT_EQ(after.tcpClient, before.tcpClient);
    EXPECT_EQ(after.loadedBundles, before.loadedBundles);
    EXPECT_EQ(after.windowBundleRefs, before.windowBundleRefs);

    // Each ran the whole game once, heard only its own steps and used only its own servers.
    for (const Side* side : {&first, &second}) {
        SCOPED_TRACE(side->name);
        EXPECT_EQ(side->exitCode, std::optional<int>(0));
        for (const char* step : {"loading finished", "window shown", "connect pressed", "echo ok",
                                 "logged out", "disconnected", "quitting"}) {
            EXPECT_EQ(std::count(side->demoLines.begin(), side->demoLines.end(), step), 1) << step;
        }
        EXPECT_THAT(side->demoLines, ::testing::Not(Contains(StartsWith("failed"))));
        const DemoGameCounts c = side->game.counts();
        EXPECT_EQ(c.connections, 1);
        EXPECT_EQ(c.logins, 1);
        EXPECT_EQ(c.echoes, 1);
        EXPECT_EQ(c.pushes, 3);
        EXPECT_EQ(c.logouts, 1);
        const auto requests = side->resources.RequestCounts();
        for (const PackedBundle& bundle : m_packed->bundles) {
            EXPECT_TRUE(std::any_of(
                requests.begin(), requests.end(),
                [&](const auto& entry) { return entry.first.ends_with("/" + bundle.name); }))
                << bundle.name << " was not fetched from this client's own server";
        }
    }
}

}  // namespace
}  // namespace e2e
