#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include "engine/loop/Runtime.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Behaviour.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace httptest {

/// A component that runs the routines a test starts.
class RoutineHost : public engine::Behaviour {
    ENGINE_COMPONENT(RoutineHost)
};

/// A bare HTTP/1.1 listener on 127.0.0.1 that keeps each request exactly as it came over
/// the wire (head and body) and answers "200 ok". For what a parsing server hides: header
/// order and headers sent empty.
class RawHttpCatcher {
public:
    RawHttpCatcher();
    ~RawHttpCatcher();
    RawHttpCatcher(const RawHttpCatcher&) = delete;
    RawHttpCatcher& operator=(const RawHttpCatcher&) = delete;

    std::string Url(std::string_view path) const;
    std::vector<std::string> requests() const;

private:
    void Serve(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

/// Debian's nginx as a child process serving root() on 127.0.0.1, with its configuration,
/// logs and temporary files under a prefix folder. Stopped by its pid. Locations:
/// - "/": the files, with range support;
/// - "/slow/": the same at 16 KiB/s;
/// - "/whole/": the same without range support (a 200 with the whole file);
/// - "/chunked/": the same as a 200 of unknown length (chunked), without range support;
/// - "/shifted.bin": a 206 with "Content-Range: bytes 0-9/10", whatever was asked;
/// - "/unranged.bin": a 206 without Content-Range.
class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    /// Starts it; on the same port as before when it ran already. false when it would not.
    bool Start();
    void Stop();
    bool running() const { return m_pid > 0; }

    const std::filesystem::path& root() const { return m_root; }
    /// Writes a file under root() that the server can read.
    void Publish(const std::string& name, const std::string& content) const;
    std::string Url(std::string_view path) const;
    /// The access log: one "URI RANGE STATUS" line per answered request.
    std::vector<std::string> AccessLog() const;

private:
    bool Launch();

    testsupport::TempDir m_prefix;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

/// A runtime on the simulated clock, a temporary folder, a captured log and a host for
/// routines.
class HttpTest : public ::testing::Test {
protected:
    HttpTest();
    ~HttpTest() override;

    /// Frames until done() or the time is up; the web worker is a real thread, so each
    /// frame is followed by a short sleep.
    bool FramesUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Frames(int count);
    RoutineHost& host() { return *m_host; }

    testsupport::LogCapture m_log;
    testsupport::TempDir m_dir;
    std::unique_ptr<engine::Runtime> m_runtime;
    RoutineHost* m_host = nullptr;
};

/// Bytes that never repeat in a short period, so a misplaced piece shows.
std::string Pattern(size_t size, unsigned seed = 0);
std::vector<uint8_t> ToBytes(std::string_view text);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
/// Whether this process holds the file open.
bool IsOpenHere(const std::filesystem::path& path);

}  // namespace httptest
