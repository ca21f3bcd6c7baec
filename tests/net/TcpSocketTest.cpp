/*
 * Runs TcpSocket over real loopback connections and checks connecting, closing, receiving, sending
 * from a callback and the count of pending connects. The fixture's callbacks become text reports
 * in a Recording, which is also the socket's logger; tests wait for a report or a line and compare
 * its text. Tests that need callbacks of their own build a local TcpSocket and share plain
 * variables with it under TcpSocket::Locker. Where locks nest, Locker comes first and the
 * Recording's mutex second.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/log/Log.h"
#include "engine/loop/IoInFlight.h"

#include "NetTestSupport.h"
#include "net/TcpSocket.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SilentListener.h"

using namespace nettest;
using namespace std::chrono_literals;
using GameNet::TcpSocket;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// What a transport's owner gets: reports and log lines, from whatever thread they come.
class Recording : public GameNet::ILog {
public:
    void Log(int32_t hash, const std::string& msg) override { Line("I", hash, msg); }
    void LogWarn(int32_t hash, const std::string& msg) override { Line("W", hash, msg); }
    void LogError(int32_t hash, const std::string& msg) override { Line("E", hash, msg); }

    void Report(std::string report) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
        m_changed.notify_all();
    }
    // Returns at once if n reports have gathered since the last ClearReports. Do not call it while
    // holding TcpSocket::Locker: callbacks report from inside that lock and the wait releases only
    // m_mutex, so their reports could not arrive.
    bool WaitReports(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_reports.size() >= n; });
    }
    /// Waits for a line that starts with prefix and contains part.
    bool WaitLine(const std::string& prefix, const std::string& part,
                  std::chrono::milliseconds timeout) {
        // Lines logged before the call count too. The predicate runs with m_mutex held, so it must
        // use LinesLocked; Lines would lock the same mutex again.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            const std::vector<std::string> lines = LinesLocked(prefix);
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(part) != std::string::npos;
            });
        });
    }
    std::vector<std::string> Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<std::string> Lines(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        return LinesLocked(prefix);
    }
    void ClearReports() {
        std::lock_guard lock(m_mutex);
        m_reports.clear();
    }

private:
    void Line(const char* level, int32_t hash, const std::string& msg) {
        std::lock_guard lock(m_mutex);
        // The level letter comes first, so the prefix "W" picks the warnings and "W 0 " only those
        // logged with hash 0.
        m_lines.push_back(fmt::format("{} {} {}", level, hash, msg));
        m_changed.notify_all();
    }
    std::vector<std::string> LinesLocked(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : m_lines) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // starts-with test.
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Guards both vectors. No method here takes Locker while holding it, so a callback that
    // already holds Locker can report without a deadlock.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_reports;
    std::vector<std::string> m_lines;
};

// The transport on its own, against the loopback peer.
class TcpSocketTest : public ::testing::Test {
protected:
    TcpSocketTest() {
        engine::Log::SetMainThread();
        m_socket = std::make_unique<TcpSocket>(
            [this](int32_t hash) { m_owner.Report(fmt::format("connected {}", hash)); },
            [this](int32_t hash) { m_owner.Report(fmt::format("failed {}", hash)); },
            [this](int32_t hash, std::span<const uint8_t> bytes) {
                m_owner.Report(fmt::format("recv {} {}", hash, ToText(bytes)));
                return m_goOn;
            },
            [this](int32_t hash) { m_owner.Report(fmt::format("disconnected {}", hash)); },
            m_owner);
    }
    // The callbacks use m_owner and m_goOn, and m_goOn is declared after m_socket, so the default
    // order of destruction would end its life first. Dropping the socket here keeps both alive
    // until it is gone.
    ~TcpSocketTest() override { m_socket.reset(); }

    bool WaitReports(size_t n) { return m_owner.WaitReports(n, 10s); }
    bool WaitLine(const std::string& prefix, const std::string& part) {
        return m_owner.WaitLine(prefix, part, 10s);
    }
    std::vector<std::string> Reports() { return m_owner.Reports(); }
    std::vector<std::string> Lines(const std::string& prefix) { return m_owner.Lines(prefix); }
    void ClearReports() { m_owner.ClearReports(); }
    // Bytes that arrived on the current socket and were not read yet.
    size_t Unread() {
        std::lock_guard lock(TcpSocket::Locker);
        asio::error_code error;
        const size_t bytes =
            m_socket->socket() != nullptr ? m_socket->socket()->available(error) : 0;
        return error ? 0 : bytes;
    }
    // Needs an empty report list: it expects exactly one report, with the hash Connect returned.
    // Clearing it afterwards makes the caller's next WaitReports(1) wait for a new event.
    int32_t ConnectTo(int port) {
        const int32_t hash = m_socket->Connect("127.0.0.1", port);
        EXPECT_TRUE(WaitReports(1));
        EXPECT_THAT(Reports(), ElementsAre(fmt::format("connected {}", hash)));
        ClearReports();
        return hash;
    }

    Recording m_owner;
    PeerProcess m_peer;
    std::unique_ptr<TcpSocket> m_socket;
    bool m_goOn = true;  // read inside Locker only
};

TEST_F(TcpSocketTest, ConnectWhileASocketExistsKeepsIt) {
    const int32_t hash = ConnectTo(m_peer.port());
    EXPECT_EQ(m_socket->Connect("127.0.0.1", m_peer.port()), hash);
    EXPECT_THAT(Lines("W"), ElementsAre(fmt::format("W {} already connected", hash)));
    EXPECT_TRUE(m_socket->isConnected());
    EXPECT_EQ(m_socket->socketHashCode(), hash);
}

TEST_F(TcpSocketTest, EachSocketHasANewHashCode) {
    std::vector<int32_t> hashes;
    for (int i = 0; i < 3; ++i) {
        hashes.push_back(ConnectTo(m_peer.port()));
        // Without the close, the next Connect would keep the old socket and return its hash.
        // Close(false) adds no report, so ConnectTo finds the list empty again.
        m_socket->Close(false);
        EXPECT_EQ(m_socket->socketHashCode(), 0);
    }
    EXPECT_NE(hashes[0], 0);
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_NE(hashes[1], hashes[2]);
    EXPECT_NE(hashes[0], hashes[2]);
}

TEST_F(TcpSocketTest, CloseReportsDisconnectedOnlyWhenAsked) {
    const int32_t first = ConnectTo(m_peer.port());
    m_socket->Close(true);
    // Read without waiting: the report has to be there when Close returns.
    EXPECT_THAT(Reports(), ElementsAre(fmt::format("disconnected {}", first)));
    m_socket->Close(true);  // no socket: nothing happens
    EXPECT_EQ(Reports().size(), 1u);

    ClearReports();
    const int32_t second = ConnectTo(m_peer.port());
    m_socket->Close(false);
    // Lines after the close carry 0; the pending receive ends as an obsolete event.
    EXPECT_THAT(Lines("I"), ::testing::Contains(fmt::format("I 0 Close; oir hash({})", second)));
    // The pending receive may end after Close has returned, so its log line is awaited first. An
    // earlier check for no reports could pass merely because the event had not come yet.
    EXPECT_TRUE(WaitLine("W 0 CallBackRecv: obsolete event, ", fmt::format("msgHash={}", second)));
    ASSERT_TRUE(FlushIoThread());
    EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(TcpSocketTest, OwnerAnsweringFalseStopsReceiving) {
    const int32_t hash = ConnectTo(m_peer.port());
    {
        // The receive callback reads m_goOn inside Locker, possibly on another thread, so the
        // write takes the same lock.
        std::lock_guard lock(TcpSocket::Locker);
        m_goOn = false;
    }
    // Both frames are asked for in one command, so the second can already be at hand when the
    // owner answers false to the first. It must still not be reported.
    m_socket->Send(Command(Concat({Frame("first"), Frame("second")})));
    ASSERT_TRUE(WaitReports(1));
    m_socket->Send(Command(Frame("third")));
    // The third frame arrives and stays in the system's buffer: nobody receives any more.
    const size_t third = Frame("third").size();
    ASSERT_TRUE(WaitUntil([&] { return Unread() >= third; }));
    ASSERT_TRUE(FlushIoThread());
    EXPECT_THAT(Reports(), ElementsAre(fmt::format("recv {} first", hash)));
    // Exactly the third frame is left, so the second had been taken from the system's buffer
    // without a report.
    EXPECT_EQ(Unread(), third);
    EXPECT_TRUE(m_socket->isConnected());
}

// An owner may batch what one read reports: the completion report follows the read's last
// message, before anything of a later read.
TEST_F(TcpSocketTest, EachReadEndsWithTheCompletionReportAfterItsMessages) {
    std::vector<std::string> reports;  // inside Locker
    TcpSocket socket([&](int32_t) { reports.push_back("connected"); }, {},
                     [&](int32_t, std::span<const uint8_t> bytes) {
                         reports.push_back("recv " + ToText(bytes));
                         return true;
                     },
                     [&](int32_t) { reports.push_back("disconnected"); }, m_owner,
                     [&](int32_t) { reports.push_back("complete"); });
    const auto waitFor = [&](const std::string& report) {
        // Polls for at least 5000 * 2 ms, 10 seconds. The lock is given up before each sleep, as
        // holding it would keep out the very callbacks being waited for.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(TcpSocket::Locker);
                if (std::find(reports.begin(), reports.end(), report) != reports.end()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    };
    socket.Connect("127.0.0.1", m_peer.port());
    ASSERT_TRUE(waitFor("connected"));
    socket.Send(Command(Concat({Frame("a"), Frame("b"), Frame("c")}), 0, 0.0, "close"));
    ASSERT_TRUE(waitFor("disconnected"));
    std::lock_guard lock(TcpSocket::Locker);
    std::vector<std::string> withoutCompletions;
    // TCP may deliver the three frames in one read or several, so the number of completions is not
    // fixed. Both "recv a, recv b, recv c, complete" and "recv a, complete, recv b, recv c,
    // complete" pass, while "recv c" followed directly by "disconnected" fails. With the
    // completions taken out, one order is left to compare.
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].rfind("recv ", 0) == 0) {
            // A message as the last report has no completion after it; stopping here also keeps i
            // + 1 inside the vector.
            ASSERT_LT(i + 1, reports.size());
            EXPECT_THAT(reports[i + 1],
                        ::testing::AnyOf("complete", ::testing::StartsWith("recv ")));
        }
        if (reports[i] != "complete") {
            withoutCompletions.push_back(reports[i]);
        }
    }
    EXPECT_THAT(withoutCompletions,
                ElementsAre("connected", "recv a", "recv b", "recv c", "disconnected"));
}

TEST_F(TcpSocketTest, ReportsComeFromTheIoThreadsInsideTheLock) {
    std::thread::id reportThread;
    bool lockHeld = false;
    TcpSocket socket(
        [&](int32_t) {
            reportThread = std::this_thread::get_id();
            // The lock is held by this thread, so another thread cannot take it.
            std::thread probe([&] {
                lockHeld = !TcpSocket::Locker.try_lock();
                if (!lockHeld) {
                    TcpSocket::Locker.unlock();
                }
            });
            // Joining before the callback returns makes the probe test the lock as it is during
            // the callback.
            probe.join();
        },
        {}, {}, {}, m_owner);
    socket.Connect("127.0.0.1", m_peer.port());
    for (int i = 0; i < 2000 && !socket.isConnected(); ++i) {
        std::this_thread::sleep_for(2ms);
    }
    std::lock_guard lock(TcpSocket::Locker);
    // A default id stands for no thread, so this shows that the callback ran at all.
    EXPECT_NE(reportThread, std::thread::id());
    EXPECT_NE(reportThread, std::this_thread::get_id());
    EXPECT_TRUE(lockHeld);
}

TEST_F(TcpSocketTest, AConnectedCallbackThatSendsIsServedOnceTheSenderExists) {
    std::vector<std::string> received;
    // The lambda is passed to the constructor of the socket it uses, so it goes through a pointer,
    // which must be set before Connect can trigger the callback.
    TcpSocket* self = nullptr;
    TcpSocket socket([&](int32_t) { self->Send(Echo("from the callback")); }, {},
                     [&](int32_t, std::span<const uint8_t> bytes) {
                         received.push_back(ToText(bytes));
                         return true;
                     },
                     {}, m_owner);
    self = &socket;
    const int32_t hash = socket.Connect("127.0.0.1", m_peer.port());
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(TcpSocket::Locker);
            if (!received.empty()) {
                break;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    std::lock_guard lock(TcpSocket::Locker);
    // The early message was queued, not dropped: it reached the peer later and came back with an E
    // in front.
    EXPECT_THAT(received, ElementsAre("Efrom the callback"));
    EXPECT_THAT(Lines("W"),
                ElementsAre(fmt::format(
                    "W {} Send: send event args = null, the message waits in the queue", hash)));
}

TEST_F(TcpSocketTest, AConnectAttemptIsIoInFlightAndAnOpenConnectionIsNot) {
    const std::shared_ptr<engine::IoInFlight>& io = engine::IoInFlight::Current();
    ConnectTo(m_peer.port());
    EXPECT_EQ(io->count(), 0) << "an open, idle connection holds nothing";
    m_socket->Close(false);

    testsupport::SilentListener full;
    m_socket->Connect("127.0.0.1", full.port());
    EXPECT_EQ(io->count(), 1);
    // Running out of time is the expected result here; it also shows that the Close(false) above
    // reported nothing.
    EXPECT_FALSE(m_owner.WaitReports(1, 50ms)) << "the attempt stays pending";
    EXPECT_EQ(io->count(), 1);
    // The next Connect would otherwise keep this socket. As no report is added, the first one read
    // below belongs to the refused attempt.
    m_socket->Close(false);
    EXPECT_EQ(io->count(), 0) << "a dropped attempt ends";

    // A refused attempt ends with its report.
    const testsupport::RefusingPort refusing;
    m_socket->Connect("127.0.0.1", refusing.port());
    ASSERT_TRUE(WaitReports(1));
    EXPECT_THAT(Reports()[0], HasSubstr("failed"));
    EXPECT_EQ(io->count(), 0);
}

}  // namespace
