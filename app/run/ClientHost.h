#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Handle.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Snapshot.h"

class ConsoleView;

namespace engine {
class GameObject;
}  // namespace engine

/// How the client is run: where its folders and servers are, and who answers its boxes.
struct ClientOptions {
    enum class Answer { Person, Ok, Cancel };

    /// HOST[:PORT] of the resource server; empty keeps the build settings' host.
    std::string resourceHost;
    std::string persistentDataPath;
    std::string builtinDataPath;
    /// The folder of the host's own built-in windows.
    std::string resourcesPath;
    std::string settingsFile;
    engine::RuntimePlatform platform = engine::RuntimePlatform::Android;
    std::string traceFile;
    /// Write the mix of everything the run plays to this WAV file; none when empty.
    std::string audioOutFile;
    Answer answer = Answer::Person;
    bool simulatedClock = false;
    engine::RunLimits limits;
    /// Draw the progress bar and boxes for a person (a terminal); otherwise plain lines.
    bool terminal = false;
    /// Print anything at all (tests run quiet).
    bool console = true;
    /// Makes the first scene's common wrapper object; none when empty.
    std::function<engine::GameObject*()> makeCommonWrapper;
    /// The simulated native side's file (docs/native.md); none when empty, and the SDK
    /// answers with its defaults.
    std::string nativeFile;
    /// Pictures of the screen (docs/snapshots.md); none when empty.
    std::optional<engine::Snapshot::Settings> snapshots;
};

/// The client process: the engine runtime, the build settings and the first scene (the
/// window root, the start-up component and the touch recorder), and the console that
/// shows a person what happens. Everything the client holds lives in its runtime, so hosts
/// on different threads run side by side; one per thread, made, run and destroyed on it.
class ClientHost {
public:
    /// Settings that cannot be used give a host whose error() says why.
    explicit ClientHost(ClientOptions options);
    ~ClientHost();
    ClientHost(const ClientHost&) = delete;
    ClientHost& operator=(const ClientHost&) = delete;

    const std::optional<std::string>& error() const { return m_error; }
    engine::Runtime& runtime() { return *m_runtime; }

    /// Frames until a quit or a limit: the exit code (engine::Runtime::kExitStoppedByLimit
    /// for a limit).
    int Run();

    /// The host's own built-in windows as this build knows them.
    static std::string DefaultResourcesPath();
    /// A platform name as the command line spells it (Android, iOS, Windows, OSX, Linux).
    static std::optional<engine::RuntimePlatform> ParsePlatform(const std::string& name);

private:
    void CreateFirstScene();

    ClientOptions m_options;
    std::optional<std::string> m_error;
    std::unique_ptr<engine::Runtime> m_runtime;
    engine::Handle<ConsoleView> m_console;
};
