// Clients share the web worker's threads, never their requests or results.
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebWorker.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebPoll.h"

using namespace engine;
using testsupport::PollUntil;

namespace {

// The rest of the engine is not yet safe to build and tear down on two threads at once;
// the web layer is what runs side by side here.
std::mutex g_runtimeLifetime;

// Construction runs entirely under the lock, so client threads build their runtimes one after
// another. The lock is released on return, and what they do with the runtimes afterwards runs in
// parallel.
std::unique_ptr<Runtime> MakeRuntime() {
    std::lock_guard lock(g_runtimeLifetime);
    return std::make_unique<Runtime>();
}

// Takes the pointer by reference so that the destructor runs here, under the lock, and on the
// calling thread. Letting the pointer go out of scope instead would destroy the runtime without
// the lock. The caller's pointer is null afterwards.
void EndRuntime(std::unique_ptr<Runtime>& runtime) {
    std::lock_guard lock(g_runtimeLifetime);
    runtime.reset();
}

/// Threads of this process whose name is name.
int ThreadsNamed(const std::string& name) {
    int count = 0;
    // Linux lists each thread of the process as a folder here, with its name in comm. A thread
    // that ends between the listing and the read makes getline fail and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++count;
        }
    }
    return count;
}

class WebRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        httplib::Server& s = m_http.server();
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("x"), "text/plain");
        });
        // The result of Wait is ignored, so an answer goes out whether the gate opened or the ten
        // seconds ran out. The echoed x shows which request it belongs to.
        s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            m_http.gate().Wait(std::chrono::seconds(10));
            res.set_content("late " + req.get_param_value("x"), "text/plain");
        });
        m_http.ServeEndless("/endless", m_endlessEnded);
        m_http.Start();
    }
    // The server is stopped while the flag given to ServeEndless still exists: m_endlessEnded is
    // declared after m_http and so is destroyed before it.
    void TearDown() override { m_http.Stop(); }

    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a request can read it.
        std::ofstream(m_dir.path() / name, std::ios::binary) << text;
    }
    std::string FileUrl(const std::string& name) const {
        return "file://" + (m_dir.path() / name).string();
    }

    testsupport::LoopbackHttpServer m_http;
    testsupport::TempDir m_dir;
    std::atomic<bool> m_endlessEnded{false};
};

// Both clients go through their rounds in lockstep. Each answer names client, round and request,
// such as "1-2-0", so a result that reached the wrong client, or was left over from an earlier
// round, fails the comparison.
TEST_F(WebRegistryTest, TwoRuntimesOnTwoThreadsEachGetOnlyTheirOwnResults) {
    constexpr int kClients = 2;
    // Rounds of a few requests each: the test server's listen backlog is short, and a burst
    // of new connections past it waits a second for the client's retry.
    constexpr int kRounds = 4;
    constexpr int kRequests = 3;
    constexpr int kFiles = 4;
    for (int c = 0; c < kClients; ++c) {
        for (int i = 0; i < kFiles; ++i) {
            Write(fmt::format("c{}-{}.txt", c, i), fmt::format("file {} of client {}", i, c));
        }
    }
    std::barrier together(kClients);
    const auto client = [&](int c) {
        auto runtime = MakeRuntime();
        const std::thread::id self = std::this_thread::get_id();
        int callbacks = 0;
        int foreignCallbacks = 0;
        for (int round = 0; round < kRounds; ++round) {
            together.arrive_and_wait();
            std::vector<std::shared_ptr<WebRequest>> network;
            // Sized up front, so each callback appends to its own slot by index and the vector
            // never grows while requests run.
            std::vector<std::string> streamed(kRequests);
            std::vector<std::shared_ptr<WebRequest>> files;
            for (int i = 0; i < kRequests; ++i) {
                WebRequestOptions options;
                options.onData = [&, i](const uint8_t* data, size_t size) {
                    // Plain ints are enough because the callbacks should run on the thread that
                    // polls, which is the client's own. The next line adds 1 for each call that
                    // does not.
                    ++callbacks;
                    foreignCallbacks += std::this_thread::get_id() != self;
                    streamed[i].append(reinterpret_cast<const char*>(data), size);
                    return true;
                };
                network.push_back(WebRequest::Send(
                    m_http.Url(fmt::format("/echo?x={}-{}-{}", c, round, i)), std::move(options)));
            }
            for (int i = 0; i < kFiles; ++i) {
                files.push_back(WebRequest::Send(FileUrl(fmt::format("c{}-{}.txt", c, i))));
            }
            // The count covers the calling thread's client only: 3 + 4 = 7, although the other
            // client may have as many in flight. Nothing has polled since the sends, so requests
            // that the worker has already finished still count.
            EXPECT_EQ(WebWorker::activeCount(), static_cast<size_t>(kRequests + kFiles));
            EXPECT_TRUE(PollUntil([] { return WebWorker::activeCount() == 0; }));
            for (int i = 0; i < kRequests; ++i) {
                EXPECT_EQ(network[i]->responseCode(), 200);
                EXPECT_EQ(streamed[i], fmt::format("{}-{}-{}", c, round, i)) << "client " << c;
            }
            for (int i = 0; i < kFiles; ++i) {
                EXPECT_EQ(files[i]->text(), fmt::format("file {} of client {}", i, c));
            }
        }
        // 4 rounds of 3 requests give 12 calls, so each short body has to arrive as one piece.
        EXPECT_EQ(callbacks, kRounds * kRequests);
        EXPECT_EQ(foreignCallbacks, 0);
        // Neither client goes before the other has polled its last round.
        together.arrive_and_wait();
        EndRuntime(runtime);
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back(client, c);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(m_http.RequestCount("/echo"), kClients * kRounds * kRequests);
}

TEST_F(WebRegistryTest, ClosingAClientAbortsItsRequestsAndLeavesTheOtherOnesRunning) {
    std::shared_ptr<WebRequest> closedSlow;
    std::shared_ptr<WebRequest> closedStream;
    // Shared, so that the use count tells whether the request still holds its callback: the copy
    // captured by onData is the second owner.
    auto closedCallbacks = std::make_shared<int>(0);
    std::barrier step(2);
    std::thread closing([&] {
        auto runtime = MakeRuntime();
        closedSlow = WebRequest::Send(m_http.Url("/slow?x=closed"));
        WebRequestOptions options;
        // The new count is at least 1, which converts to true and keeps the transfer going.
        options.onData = [closedCallbacks](const uint8_t*, size_t) { return ++*closedCallbacks; };
        closedStream = WebRequest::Send(m_http.Url("/endless"), std::move(options));
        EXPECT_TRUE(PollUntil([&] { return *closedCallbacks > 0; }));
        step.arrive_and_wait();  // 1: both clients have requests in flight
        step.arrive_and_wait();  // 2: the other client shut its own requests down
        // Both requests are still in flight, and nothing aborts them beforehand: ending the
        // runtime has to do it.
        EndRuntime(runtime);
        step.arrive_and_wait();  // 3: this client is gone
    });
    auto runtime = MakeRuntime();
    auto slow = WebRequest::Send(m_http.Url("/slow?x=kept"));
    // Two arrivals mean that the server is holding the closing client's slow request as well as
    // this one.
    ASSERT_TRUE(PollUntil([&] { return m_http.RequestCount("/slow") == 2; }));
    step.arrive_and_wait();  // 1
    // Shutting one client's requests down leaves the other's alone; here it has none but
    // the one it sends again.
    WebWorker::Shutdown();
    EXPECT_EQ(slow->error(), "aborted");
    slow = WebRequest::Send(m_http.Url("/slow?x=kept"));
    step.arrive_and_wait();  // 2
    step.arrive_and_wait();  // 3
    closing.join();
    // The other thread has been joined, so its requests can be read here without a race.
    EXPECT_TRUE(closedSlow->isDone());
    EXPECT_EQ(closedSlow->error(), "aborted");
    EXPECT_TRUE(closedStream->isDone());
    EXPECT_EQ(closedStream->error(), "aborted");
    EXPECT_EQ(closedCallbacks.use_count(), 1) << "callbacks are released with the client";
    // The closed client's transfers are gone from the shared worker, not left running.
    ASSERT_TRUE(PollUntil([&] { return m_endlessEnded.load(); }));
    // Taken before this client polls again, so the comparison at the end shows that its polling
    // delivers nothing to the closed client's callback.
    const int calls = *closedCallbacks;
    m_http.gate().Open();
    ASSERT_TRUE(PollUntil([&] { return slow->isDone(); }));
    EXPECT_EQ(slow->error(), "");
    EXPECT_EQ(slow->text(), "late kept");
    EXPECT_EQ(*closedCallbacks, calls);
    EndRuntime(runtime);
}

TEST_F(WebRegistryTest, TheSharedThreadsStopWhenTheLastClientIsGone) {
    Write("a.txt", "a");
    // Sends one network and one file request, so both kinds of worker thread are put to use. The
    // runtime parameter is unnamed because it only has to exist meanwhile.
    const auto use = [&](Runtime&) {
        auto request = WebRequest::Send(m_http.Url("/echo?x=1"));
        auto file = WebRequest::Send(FileUrl("a.txt"));
        EXPECT_TRUE(PollUntil([&] { return request->isDone() && file->isDone(); }));
    };
    auto first = MakeRuntime();
    use(*first);
    std::unique_ptr<Runtime> second;
    std::thread other([&] {
        second = MakeRuntime();
        use(*second);
        // Ended on the thread that made it, while the first runtime is still alive on the main
        // thread.
        EndRuntime(second);
    });
    other.join();
    EXPECT_EQ(ThreadsNamed("veldor-web"), 1) << "the first client still holds the worker";
    EndRuntime(first);
    // Checked without waiting, so the threads must be gone by the time EndRuntime returns.
    EXPECT_EQ(ThreadsNamed("veldor-web"), 0);
    EXPECT_EQ(ThreadsNamed("veldor-files"), 0);
}

}  // namespace
