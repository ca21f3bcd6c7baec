/*
 * Drives TcpClient against a peer process over loopback and checks what it reports, logs and
 * drops, from framing and reconnects to flow control and the time budget of a frame. Completions
 * run on the I/O thread and queue events, and a runtime tick hands these to the callbacks, which
 * write to m_events. Tests that care about the queue wait without ticking and then run frames one
 * by one. To show that nothing more comes, they use RoundTrip while the connection is open and
 * HandOver once it is gone. Each connection has a hash, 0 meaning none, by which late completions
 * of an older one are recognised.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"

#include "NetTestSupport.h"
#include "net/IPv6Support.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SilentListener.h"

using namespace nettest;
using namespace std::chrono_literals;
using GameNet::TcpClient;
using GameNet::TcpSocket;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class TcpClientTest : public NetTest {
protected:
    // Everything the I/O thread did so far is handed over: a marker posted behind its
    // completions has run, then frames drain what they queued.
    void HandOver(TcpClient& client) {
        // The flush has to come first: an empty queue seen earlier could still be filled by a
        // completion that had not run yet.
        EXPECT_TRUE(FlushIoThread());
        EXPECT_TRUE(TickUntil([&] { return client.queuedEventCount() == 0; }));
    }
    // A round trip over the open connection: the peer echoes after everything it sent
    // before, so once the echo is here nothing earlier is on its way. The echo is not kept.
    void RoundTrip(TcpClient& client) {
        const std::string echo = "recv:Eround trip";
        // The peer sends the body back with its leading E, so the event reads "recv:Eround trip".
        // Taking it out again lets callers compare the whole of m_events.
        client.Send(Echo("round trip"));
        EXPECT_TRUE(TickUntil([&] { return Has(echo); }));
        m_events.erase(std::find(m_events.begin(), m_events.end(), echo));
    }
    bool Has(const std::string& event) const { return CountEvents(event) > 0; }
};

// A peer that sends, then keeps, closes or resets the connection: the client reports every
// whole message in order, then exactly one disconnected report when the connection goes.
struct ReceiveCase {
    const char* name;
    // What the peer is told to write, headers included, so that broken and cut-off frames can be
    // expressed.
    Bytes raw;
    int chunk;  // bytes per write; 0: all in one write
    const char* then;
    std::vector<std::string> expected;
};

std::vector<ReceiveCase> ReceiveCases() {
    // The empty frame is just the header 00 00 and still counts as a message, reported as "recv:"
    // with nothing after it.
    const Bytes frames = Concat({Frame("alpha"), Frame(""), Frame("beta"), Frame("gamma")});
    const std::vector<std::string> messages = {"recv:alpha", "recv:", "recv:beta", "recv:gamma"};
    std::vector<std::string> thenLost = messages;
    thenLost.push_back("disconnected");
    // Its frame is 11 bytes long. The first 5 used below are the header, which promises 9 bytes,
    // and "tru", so the body stays incomplete and must not be reported.
    const Bytes partial = Frame("truncated");
    // In the last case the peer stays connected, yet a disconnect is expected: the header FF FF
    // announces 65535 bytes, more than the receive buffer holds, so the client itself gives up the
    // connection after delivering "first".
    return {
        {"several frames in one segment", frames, 0, "stay", messages},
        {"every byte in a segment of its own", frames, 1, "stay", messages},
        {"segments that cut frames anywhere", frames, 3, "stay", messages},
        {"frames, then the peer closes", frames, 0, "close", thenLost},
        {"the peer closes in the middle of a frame",
         Concat({frames, Bytes(partial.begin(), partial.begin() + 5)}), 0, "close", thenLost},
        {"the peer closes in the middle of a header", Concat({frames, Bytes{0x00}}), 1, "close",
         thenLost},
        {"the peer closes at once", {}, 0, "close", {"disconnected"}},
        {"the peer resets the connection", {}, 0, "reset", {"disconnected"}},
        {"a header larger than the receive buffer",
         Concat({Frame("first"), Bytes{0xFF, 0xFF}, Bytes(16, 'x')}),
         0,
         "stay",
         {"recv:first", "disconnected"}},
    };
}

TEST_F(TcpClientTest, ReceivesWholeMessagesInOrderThenOneDisconnect) {
    for (const ReceiveCase& c : ReceiveCases()) {
        SCOPED_TRACE(c.name);
        PeerProcess peer;
        m_log.Clear();
        TcpClient* client = MakeClient();
        ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
        // Removes the "connected" that ConnectTo left, so that the comparison covers only what the
        // command causes.
        m_events.clear();
        client->Send(Command(c.raw, c.chunk, c.chunk > 0 ? 0.002 : 0.0, c.then));
        EXPECT_TRUE(TickUntil([&] { return m_events.size() >= c.expected.size(); }));
        // A lost connection cannot carry an echo, so after a disconnect the I/O thread is flushed
        // instead. Both ways give a surplus event, such as a second "disconnected", the chance to
        // appear before the comparison.
        if (c.expected.back() == "disconnected") {
            HandOver(*client);
        } else {
            RoundTrip(*client);
        }
        EXPECT_EQ(m_events, c.expected);
        // The client of this case goes before the next one starts, so that it cannot add to the
        // events which that case records.
        engine::DestroyImmediate(client->gameObject());
    }
}

TEST_F(TcpClientTest, LostConnectionsAreLoggedByCause) {
    struct Case {
        const char* name;
        Bytes raw;
        const char* then;
        // One of these, once: a reset is seen by whichever operation completes next.
        std::vector<std::string> lines;
        bool shutDown;  // a socket still connected when closed is shut down first
    };
    // The {} in a line is filled with the connection's hash later on. The header 80 01 means
    // 32769, one more than the longest body allowed, which makes this the smallest length to be
    // refused.
    const std::vector<Case> cases = {
        {"peer closed", {}, "close", {"CallBackRecv: Socket closed by peer, hash({})"}, true},
        {"peer reset",
         {},
         "reset",
         {"CallBackRecv: Socket not connected: ConnectionReset",
          "CallBackSend: Socket not connected: Success"},
         false},
        {"oversized header",
         {0x80, 0x01},
         "stay",
         {"CallBackRecv body length overflow: 32769 > 32768"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerProcess peer;
        TcpClient* client = MakeClient();
        ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
        // The overflow text above spells out 32768; this ties that number to the real buffer
        // length.
        ASSERT_EQ(client->tcpSocket().receiveBufferLength(), 32768);
        // Taken while the connection is open, since the client's hash is 0 after the loss and the
        // log lines name the old one.
        const int32_t hash = client->socketHashCode();
        m_log.Clear();
        m_events.clear();
        client->Send(Command(c.raw, 0, 0.0, c.then));
        EXPECT_TRUE(TickUntil([&] { return Has("disconnected"); }));
        // The I/O thread's lines reach the listeners at a frame's drain, which may come
        // before or after the event that the same close queued.
        engine::Log::Drain();
        // Adds up the matches over all the alternatives, so the check below fails both when no
        // cause was logged and when two were. A text without {} simply ignores the extra argument.
        size_t found = 0;
        for (const std::string& text : c.lines) {
            found += LinesStartingWith(fmt::format("TcpClient({}): {}", hash,
                                                   fmt::format(fmt::runtime(text), hash)))
                         .size();
        }
        EXPECT_EQ(found, 1u) << ::testing::PrintToString(LinesStartingWith("TcpClient"));
        // The line is required in the cases with shutDown and must be absent after a reset. It
        // starts with TcpClient(0) because the hash is already cleared when it is written.
        EXPECT_EQ(m_log.Contains(engine::LogType::Info,
                                 fmt::format("TcpClient(0): Close; oir hash({})", hash)),
                  c.shutDown);
        EXPECT_EQ(CountEvents("disconnected"), 1u);
        engine::DestroyImmediate(client->gameObject());
    }
}

TEST_F(TcpClientTest, BodiesUpToTheReceiveBufferArriveWhole) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    const int32_t longest = client->tcpSocket().receiveBufferLength();
    ASSERT_EQ(longest, TcpSocket::ReceiveBufferSize);
    m_events.clear();
    // The header and 32768 letters make 32770 bytes, written in pieces of 4000, so the longest
    // body has to be put together from many parts. The frame after it shows that the client finds
    // the next header correctly.
    client->Send(BigCommand(longest, Frame("after"), 4000, 0.001));
    EXPECT_TRUE(TickUntil([&] { return m_events.size() >= 2; }));
    ASSERT_EQ(m_events.size(), 2u);
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both 32 KiB strings. The
    // 5 taken off in the message is the length of "recv:".
    EXPECT_TRUE(m_events[0] == "recv:" + ToText(Letters(static_cast<size_t>(longest))))
        << "a body of " << m_events[0].size() - 5 << " bytes";
    EXPECT_EQ(m_events[1], "recv:after");
}

// Every position at which a stream of frames can be cut: the same messages each time.
TEST_F(TcpClientTest, ReassemblesWhereverTheStreamIsCut) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    const Bytes stream = Concat({Frame("ab"), Frame(""), Frame("cdefg"), Frame("h")});
    const std::vector<std::string> messages = {"recv:ab", "recv:", "recv:cdefg", "recv:h"};
    // The stream is 4 + 2 + 7 + 3 = 16 bytes long, so the cuts run from 1 to 15. The value is a
    // chunk size: 1 splits every header, 3 cuts after bytes 3, 6, 9, 12 and 15, and 15 leaves just
    // the "h" for the second write.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        m_events.clear();
        // All rounds use the same connection, so a byte lost or left over in one round would also
        // spoil the messages of the next.
        client->Send(Command(stream, static_cast<int>(cut), 0.003));
        EXPECT_TRUE(TickUntil([&] { return m_events.size() >= messages.size(); }));
        EXPECT_EQ(m_events, messages);
    }
    // The loop stops as soon as four messages are there; the echo shows that the last round
    // brought no fifth.
    RoundTrip(*client);
    EXPECT_EQ(m_events, messages);
}

TEST_F(TcpClientTest, MessagesQueuedBetweenFramesArriveInTheNextFrameInOrder) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    m_events.clear();
    client->Send(Command(Concat({Frame("one"), Frame("two"), Frame("three")})));
    // Waiting without ticks lets all three pile up, so that the single Tick below has to deliver
    // them together.
    ASSERT_TRUE(WaitQueued(*client, 3));
    m_runtime->Tick();
    EXPECT_THAT(m_events, ElementsAre("recv:one", "recv:two", "recv:three"));
}

TEST_F(TcpClientTest, SendFramesEachMessageAndDropsOnesTooLongForTheSendBuffer) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    const int32_t frameMax = client->tcpSocket().sendBufferLength();
    ASSERT_EQ(frameMax, TcpSocket::SendBufferSize);
    // The two header bytes count towards the send buffer: 2 + 1 for the E + (frameMax - 3) letters
    // is exactly frameMax. One more letter gives the frameMax + 1 named in the warning.
    const std::string fits = "E" + std::string(static_cast<size_t>(frameMax - 3), 'f');
    const std::string tooLong = fits + "x";
    m_events.clear();
    client->Send(nettest::ToBytes(fits));
    // Only this message is dropped. The connection stays up, and the messages sent after it still
    // arrive.
    client->Send(nettest::ToBytes(tooLong));
    client->Send(Echo("next"));
    client->Send({});  // an empty message is a frame too; the peer ignores it
    client->Send(Echo("last"));
    // Five messages are sent but three echoes are due: the long one never leaves the client and
    // the empty one gets no answer.
    EXPECT_TRUE(TickUntil([&] { return m_events.size() >= 3; }));
    RoundTrip(*client);
    EXPECT_THAT(m_events, ElementsAre("recv:" + fits, "recv:Enext", "recv:Elast"));
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               fmt::format("TcpClient({}): SendDequeue: bytes length overflow: "
                                           "{} > {}",
                                           client->socketHashCode(), frameMax + 1, frameMax)));
}

TEST_F(TcpClientTest, SendWithoutAnEstablishedConnectionIsDropped) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    // No Connect has been called yet, so there is no socket at all and the log shows the hash 0.
    // The second Send below meets a socket that exists but is still connecting, and is logged with
    // that socket's hash.
    client->Send(Echo("nobody"));
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, "TcpClient(0): Send: socket = null"));

    int32_t hash = 0;
    {
        // Holding the transport lock keeps the connect from completing in between.
        std::lock_guard lock(TcpSocket::Locker);
        hash = client->Connect("127.0.0.1", peer.port());
        client->Send(Echo("early"));
    }
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               fmt::format("TcpClient({}): Send: Socket not connected", hash)));
    EXPECT_TRUE(TickUntil([&] { return Has("connected"); }));
    client->Send(Echo("late"));
    EXPECT_TRUE(TickUntil([&] { return Has("recv:Elate"); }));
    RoundTrip(*client);
    // "recv:Eearly" must be missing: a message sent too early is thrown away, not kept until the
    // connection is up.
    EXPECT_THAT(m_events, ElementsAre("connected", "recv:Elate"));
}

TEST_F(TcpClientTest, CloseByTheHostReportsNothingAndOldCompletionsAreObsolete) {
    PeerProcess peer;
    TcpClient* client = MakeClient("login");
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.WaitLine("accept 1", 5s));
    const int32_t hash = client->socketHashCode();
    EXPECT_NE(hash, 0);
    EXPECT_EQ(client->ToString(), fmt::format("TcpClient.login[127.0.0.1:{}]", peer.port()));

    m_events.clear();
    client->Send(Command(Frame("pending")));
    // The message is now queued but not delivered, as no frame has run since. Close has to discard
    // it, which the zero count right after it shows.
    ASSERT_TRUE(WaitQueued(*client, 1));
    client->Close();
    EXPECT_EQ(client->queuedEventCount(), 0);
    EXPECT_TRUE(peer.WaitLine("eof 1", 5s));
    const std::string obsolete = "TcpClient(0): CallBackRecv: obsolete event, ";
    // The receive that was outstanding at Close still completes on the I/O thread. Its hash no
    // longer equals the current one, which is 0, so it is logged as obsolete and reports nothing.
    EXPECT_TRUE(TickUntil([&] { return !LinesStartingWith(obsolete).empty(); }));
    HandOver(*client);
    EXPECT_THAT(m_events, IsEmpty());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Info,
                               fmt::format("TcpClient(0): Close; oir hash({})", hash)));
    EXPECT_THAT(LinesStartingWith(obsolete).front(),
                HasSubstr(fmt::format("curHash=0, msgHash={}", hash)));
    EXPECT_EQ(client->ToString(), "TcpClient.login[not connected]");

    client->Send(Echo("after close"));
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, "TcpClient(0): Send: socket = null"));
}

TEST_F(TcpClientTest, ReconnectingDropsEverythingOfTheOldConnection) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    const int32_t oldHash = client->socketHashCode();
    // The old connection goes on sending while the client reconnects.
    client->Send(Command(Frame("old"), 50, 0.005, "stay", 400));
    // Five of the 400 repeats are enough: old messages are then waiting in the queue while others
    // are still on their way, and the new connection must show neither.
    ASSERT_TRUE(WaitQueued(*client, 5));

    m_events.clear();
    // Connect is called on an open connection with no Close before it. The new hash is in force as
    // soon as it returns, and from then on completions with the old one count as obsolete.
    const int32_t newHash = client->Connect("127.0.0.1", peer.port());
    EXPECT_NE(newHash, 0);
    EXPECT_NE(newHash, oldHash);
    EXPECT_EQ(client->socketHashCode(), newHash);
    ASSERT_TRUE(TickUntil([&] { return Has("connected"); }));
    client->Send(Command(Concat({Frame("new1"), Frame("new2")})));
    EXPECT_TRUE(TickUntil([&] { return m_events.size() >= 3; }));
    RoundTrip(*client);
    // The exact list is the proof: no "recv:old" came through, and no "disconnected" was reported
    // for the connection that was replaced.
    EXPECT_THAT(m_events, ElementsAre("connected", "recv:new1", "recv:new2"));
    // Holds all of the client's log lines; the search below picks out a receive completion that
    // carries the old hash.
    const auto obsolete = LinesStartingWith("TcpClient(");
    EXPECT_TRUE(std::any_of(obsolete.begin(), obsolete.end(), [&](const std::string& line) {
        return line.find("CallBackRecv: obsolete event, ") != std::string::npos &&
               line.find(fmt::format("msgHash={}", oldHash)) != std::string::npos;
    }));
}

TEST_F(TcpClientTest, ConnectToAClosedPortFails) {
    const testsupport::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    TcpClient* client = MakeClient();
    const int32_t hash = client->Connect("127.0.0.1", refusing.port());
    // The refusal is not known yet when Connect returns, so the caller gets a normal hash and
    // learns of the failure through the event.
    EXPECT_NE(hash, 0);
    EXPECT_TRUE(TickUntil([&] { return !m_events.empty(); }));
    // Gives a second event the chance to appear: a failed attempt must not also be reported as
    // "disconnected".
    HandOver(*client);
    EXPECT_THAT(m_events, ElementsAre("failed"));
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning,
                       fmt::format("TcpClient({0}): CallBackConnect: connected failed, error code: "
                                   "ConnectionRefused(10061), hash({0})",
                                   hash)));
    EXPECT_FALSE(client->tcpSocket().isConnected());
}

TEST_F(TcpClientTest, ConnectThatTimesOutFails) {
    testsupport::SilentListener silent;
    TcpClient* client = MakeClient();
    const int32_t hash = client->Connect("127.0.0.1", silent.port());
    {
        // One retry instead of six: the system gives up after about three seconds.
        std::lock_guard lock(TcpSocket::Locker);
        // The option has to be set after Connect, when the socket exists, and while the attempt is
        // still under way. The lock keeps the I/O thread's completion away from the socket
        // meanwhile.
        const int retries = 1;
        ASSERT_EQ(setsockopt(client->tcpSocket().socket()->native_handle(), IPPROTO_TCP, TCP_SYNCNT,
                             &retries, sizeof retries),
                  0);
    }
    // With one retry the system sends again after about 1 second and gives up about 2 seconds
    // later. The limit of 20 seconds leaves ample room for that.
    EXPECT_TRUE(TickUntil([&] { return !m_events.empty(); }, 20s));
    EXPECT_THAT(m_events, ElementsAre("failed"));
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning,
                       fmt::format("TcpClient({0}): CallBackConnect: connected failed, error code: "
                                   "TimedOut(10060), hash({0})",
                                   hash)));
}

TEST_F(TcpClientTest, CloseWhileConnectingEndsWithoutEvents) {
    testsupport::SilentListener silent;
    TcpClient* client = MakeClient();
    const int32_t hash = client->Connect("127.0.0.1", silent.port());
    // A few frames with the attempt pending, so that Close meets a client that has already been
    // updated in this state.
    for (int i = 0; i < 3; ++i) {
        m_runtime->Tick();
    }
    // Close aborts the attempt. Its completion still arrives, with OperationAborted and the old
    // hash, and must end in the log instead of as a "failed" event.
    client->Close();
    const std::string obsolete = "TcpClient(0): CallBackConnect: obsolete event, ";
    EXPECT_TRUE(TickUntil([&] { return !LinesStartingWith(obsolete).empty(); }));
    EXPECT_EQ(LinesStartingWith(obsolete).front(),
              fmt::format("{}OperationAborted(995), curHash=0, msgHash={}", obsolete, hash));
    HandOver(*client);
    EXPECT_THAT(m_events, IsEmpty());
}

// On the simulated clock a connection attempt holds game time to real time; an open,
// idle connection does not, and frames are whole steps again.
TEST_F(TcpClientTest, OnlyAConnectAttemptHoldsTheSimulatedClock) {
    using engine::Time;
    testsupport::SilentListener silent;
    TcpClient* pending = MakeClient("pending");
    const auto start = std::chrono::steady_clock::now();
    m_runtime->Tick();  // real time counts from the start of this frame
    // Read one frame after start was taken, so the real time measured below covers a little more
    // than the game time. The upper bound therefore holds without any tolerance.
    const double gameStart = Time::timeAsDouble();
    pending->Connect("127.0.0.1", silent.port());
    for (int i = 0; i < 5; ++i) {
        m_runtime->Tick();
    }
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Held to real time does not mean stopped: the game clock must still move forward during the
    // attempt.
    EXPECT_GT(Time::timeAsDouble(), gameStart);
    EXPECT_LE(Time::timeAsDouble() - gameStart, real);
    // The attempt has to end here, or it would go on holding the clock in the second half.
    pending->Close();

    PeerProcess peer;
    TcpClient* open = MakeClient("open");
    ASSERT_TRUE(ConnectTo(*open, "127.0.0.1", peer.port()));
    // One frame with no attempt pending, so that deltaTime below is the ordinary step and not one
    // shortened by the connect.
    m_runtime->Tick();
    const double step = Time::deltaTime();
    const double before = Time::timeAsDouble();
    for (int i = 0; i < 10; ++i) {
        m_runtime->Tick();
    }
    // Ten frames have to add up to ten whole steps, however little real time they took; the
    // tolerance is for rounding.
    EXPECT_NEAR(Time::timeAsDouble() - before, 10 * step, 1e-6);
}

TEST_F(TcpClientTest, HostWithoutAnAddressGivesZeroAndNoEvent) {
    TcpClient* client = MakeClient();
    // Without an address no socket is created, so the failure is told at once by the 0 returned. A
    // caller who waits for a "failed" event in this case would wait forever.
    EXPECT_EQ(client->Connect("no-such-host.invalid", 4000), 0);
    EXPECT_EQ(client->socketHashCode(), 0);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               "TcpClient(0): parse ip address(oir=no-such-host.invalid, "
                               "new=no-such-host.invalid) failed"));
    HandOver(*client);
    EXPECT_THAT(m_events, IsEmpty());
}

TEST_F(TcpClientTest, ConnectsOverIPv6) {
    if (!GameNet::IPv6Support::OSSupportsIPv6()) {
        GTEST_SKIP() << "no IPv6 here";
    }
    PeerProcess peer("::1");
    TcpClient* client = MakeClient("v6");
    ASSERT_TRUE(ConnectTo(*client, "::1", peer.port()));
    // The outer brackets belong to the client's text, as in the IPv4 form; the inner pair encloses
    // the IPv6 address so that its colons stay apart from the port's.
    EXPECT_EQ(client->ToString(), fmt::format("TcpClient.v6[[::1]:{}]", peer.port()));
    m_events.clear();
    client->Send(Echo("over six"));
    EXPECT_TRUE(TickUntil([&] { return !m_events.empty(); }));
    EXPECT_THAT(m_events, ElementsAre("recv:Eover six"));
}

TEST_F(TcpClientTest, CreateNamesTheObjectAndKeepsItAcrossSceneLoads) {
    PeerProcess peer;
    TcpClient* client = MakeClient("login");
    EXPECT_EQ(client->gameObject()->name(), "TcpClient.login");
    EXPECT_EQ(client->clientName(), "login");
    EXPECT_EQ(client->ToString(), "TcpClient.login[not connected]");
    EXPECT_EQ(client->socketHashCode(), 0);
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));

    std::string error;
    engine::SceneManager::RegisterScene(
        "next", engine::Template::Parse(R"({"name": "Level"})", "next", &error));
    ASSERT_TRUE(engine::SceneManager::LoadScene("next"));
    // The new scene is checked for after this frame. Finding "Level" shows that the load really
    // happened, without which the survival of the client's object would prove nothing.
    m_runtime->Tick();
    ASSERT_NE(engine::GameObject::Find("Level"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("TcpClient.login"), client->gameObject());
    m_events.clear();
    // The object being there is not enough: an echo over the same connection shows that the load
    // did not close it.
    client->Send(Echo("still here"));
    EXPECT_TRUE(TickUntil([&] { return !m_events.empty(); }));
    EXPECT_THAT(m_events, ElementsAre("recv:Estill here"));
}

TEST_F(TcpClientTest, DestroyingTheObjectClosesTheConnection) {
    PeerProcess peer;
    TcpClient* client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.WaitLine("accept 1", 5s));
    m_events.clear();
    // The object is destroyed during the next Tick. After that the client pointer is dead, which
    // is why the rest uses the peer, the flush and the runtime but not HandOver, which would read
    // the client.
    engine::Destroy(client->gameObject());
    m_runtime->Tick();
    EXPECT_TRUE(peer.WaitLine("eof 1", 5s));
    // The client is gone: whatever its socket's last completions did is done, and a frame
    // would hand over anything it had left.
    EXPECT_TRUE(FlushIoThread());
    m_runtime->Tick();
    EXPECT_THAT(m_events, IsEmpty());
}

TEST_F(TcpClientTest, KindsWithoutACallbackAreNeverQueued) {
    PeerProcess peer;
    std::vector<std::string> received;
    // Empty callbacks for connected, failed and disconnected; only received bytes have a taker.
    TcpClient* client = TcpClient::Create(
        "partial", {}, {}, TcpClient::PostReceiveBytes([&](std::span<const uint8_t> bytes) {
            received.push_back(ToText(bytes));
        }),
        {});
    client->Connect("127.0.0.1", peer.port());
    // ConnectTo would wait in vain here, as it needs the connected event. The socket is polled
    // instead, for up to 2000 times 2 ms, and no frame runs meanwhile.
    for (int i = 0; i < 2000 && !client->tcpSocket().isConnected(); ++i) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(client->tcpSocket().isConnected());
    // No frame has run since Connect, so a count of zero means that nothing was queued, not that
    // it was queued and already handed over.
    EXPECT_EQ(client->queuedEventCount(), 0) << "no connected callback, no connected event";
    client->Send(Command(Frame("hi"), 0, 0.0, "close"));
    EXPECT_TRUE(TickUntil([&] { return !received.empty(); }));
    ASSERT_TRUE(peer.WaitLine("done 1", 5s));
    // The peer's close reaches the client's receive, which queues no disconnected event.
    EXPECT_TRUE(WaitUntil([&] { return client->tcpSocket().socketHashCode() == 0; }));
    EXPECT_TRUE(FlushIoThread());
    // Again without a tick since the close was noticed, so a queued "disconnected" would still be
    // counted here.
    EXPECT_EQ(client->queuedEventCount(), 0);
    m_runtime->Tick();
    EXPECT_THAT(received, ElementsAre("hi"));
}

// The process's resident memory, from /proc/self/status, in KiB. Read into a buffer on the
// stack: a stream's buffer, allocated at every sample, would itself fill the sanitizer's
// quarantine of freed memory.
long ResidentKib() {
    char text[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // One byte is kept free for the terminating zero that strstr needs.
    const ssize_t got = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0) {
        ::close(fd);
    }
    if (got <= 0) {
        return -1;
    }
    text[got] = '\0';
    const char* line = std::strstr(text, "VmRSS:");
    // Skips the six characters of "VmRSS:". strtol then passes over the blanks and stops at the
    // unit behind the number.
    return line != nullptr ? std::strtol(line + 6, nullptr, 10) : -1;
}

// A peer that writes small frames as fast as loopback goes: the client stops reading while
// its queue is full, so the flood costs bounded memory and no frame hands over more than
// the bound, however far ahead the peer is.
TEST_F(TcpClientTest, AFloodIsReadOnlyAsFastAsTheFramesHandItOver) {
    PeerProcess peer;
    // With its 2-byte header each message takes 66 bytes on the wire, so 400000 of them come to
    // about 26.4 MB.
    constexpr size_t kMessages = 400000;
    constexpr size_t kBody = 64;
    size_t received = 0;
    TcpClient* client = TcpClient::Create(
        "flood", TcpClient::PostCallback([this] { m_events.push_back("connected"); }), {},
        TcpClient::PostReceiveBytes([&](std::span<const uint8_t> bytes) {
            // Counts only bodies of the right length, so a stream that was cut up wrongly leaves
            // the total short.
            received += bytes.size() == kBody ? 1 : 0;
            // Some work for each message, as a script's would take: the peer writes faster.
            const auto busyUntil = std::chrono::steady_clock::now() + 2us;
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
        }),
        {});
    // ConnectTo depends on the "connected" entry, so this client needs that callback although the
    // flood itself does not.
    ASSERT_TRUE(ConnectTo(*client, "127.0.0.1", peer.port()));
    const long residentBefore = ResidentKib();
    client->Send(
        Command(Frame(std::string(kBody, 'f')), 0, 0.0, "stay", static_cast<int>(kMessages)));
    size_t mostInAFrame = 0;
    long residentPeak = residentBefore;
    std::chrono::duration<double> longestFrame{0};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The time limit ends the loop if messages were lost; the count below then reports it instead
    // of a test that hangs.
    while (received < kMessages && std::chrono::steady_clock::now() < deadline) {
        const size_t before = received;
        const auto start = std::chrono::steady_clock::now();
        m_runtime->Tick();
        // The type is spelled out because the clock's own duration differs from the duration in
        // seconds, and std::max cannot deduce a common one.
        longestFrame = std::max<std::chrono::duration<double>>(
            longestFrame, std::chrono::steady_clock::now() - start);
        mostInAFrame = std::max(mostInAFrame, received - before);
        residentPeak = std::max(residentPeak, ResidentKib());
    }
    EXPECT_EQ(received, kMessages);
    // The reading pauses at the first message that takes the queue to the bound.
    EXPECT_LE(mostInAFrame, TcpClient::kReceiveQueueBound / (kBody + TcpClient::kEventCost) + 1);
    // Guards the upper bound above: if messages merely trickled in, that check would pass without
    // the queue ever having filled.
    EXPECT_GT(mostInAFrame, 100u) << "the flood did fill the queue";
    // Generous: the 26 MB the peer sends would be held several times over without the bound.
    EXPECT_LT(residentPeak - residentBefore, 32 * 1024) << "KiB";
    EXPECT_LT(longestFrame.count(), 1.0) << "seconds";
    EXPECT_THAT(m_events, ElementsAre("connected"));
}

// The hand-over budget: the receive callback moves the simulated clock, as a slow script
// would use real time.
class TcpClientBudgetTest : public TcpClientTest {
protected:
    // Every budget test starts with an open connection and no recorded events. The client has no
    // failed or disconnected callback, so neither is ever recorded.
    void SetUp() override {
        m_client = TcpClient::Create(
            "budget", TcpClient::PostCallback([this] { m_events.push_back("connected"); }), {},
            TcpClient::PostReceiveBytes([this](std::span<const uint8_t> bytes) {
                m_events.push_back("recv:" + ToText(bytes));
                // The clock moves before m_onMessage runs, so a message has used its time even
                // when that callback throws or closes the client.
                m_runtime->simulatedClock()->Advance(m_secondsPerMessage);
                if (m_onMessage) {
                    m_onMessage(ToText(bytes));
                }
            }),
            {});
        ASSERT_TRUE(ConnectTo(*m_client, "127.0.0.1", m_peer.port()));
        m_events.clear();
    }

    // Fills the queue with the bodies m0, m1 and so on from a single command and returns without
    // running a frame. When the queue was empty before, the next frame begins with exactly this
    // many messages.
    void Queue(int messages) {
        Bytes frames;
        for (int i = 0; i < messages; ++i) {
            const Bytes frame = Frame(fmt::format("m{}", i));
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        m_client->Send(Command(frames));
        ASSERT_TRUE(WaitQueued(*m_client, messages));
    }

    // Runs one frame; returns how many messages it handed over.
    size_t RunFrame() {
        // Counts all new events, so a "connected" delivered in the frame would be included as
        // well.
        const size_t before = m_events.size();
        m_runtime->Tick();
        return m_events.size() - before;
    }

    PeerProcess m_peer;
    TcpClient* m_client = nullptr;
    // Twice the widest budget of 0.05, so by default one message uses up a frame's time. Tests
    // that want no limit set it to 0 before they run a frame.
    double m_secondsPerMessage = 0.1;
    std::function<void(const std::string&)> m_onMessage;
};

TEST_F(TcpClientBudgetTest, BacklogWidensTheBudgetAndItNarrowsAgain) {
    Queue(85);
    // The budget starts at its lower limit. Each frame then moves it by 0.001: up when more than
    // 50 messages were queued at its start, otherwise down, within 0.02 and 0.05.
    EXPECT_FLOAT_EQ(m_client->postEventProcessGap(), 0.02f);
    std::vector<float> gaps;
    for (int frame = 1; frame <= 85; ++frame) {
        // Each message takes longer than any budget: one a frame.
        EXPECT_EQ(RunFrame(), 1u) << frame;
        gaps.push_back(m_client->postEventProcessGap());
    }
    // Frame k began with 86 - k queued: more than 50 until frame 35.
    EXPECT_NEAR(gaps[0], 0.021f, 1e-6);
    // Index 9 is the tenth frame, so ten steps have been added: 0.020 + 10 * 0.001. The limit is
    // reached at index 29 and holds to index 34.
    EXPECT_NEAR(gaps[9], 0.030f, 1e-6);
    EXPECT_NEAR(gaps[29], 0.050f, 1e-6);
    EXPECT_NEAR(gaps[34], 0.050f, 1e-6) << "never above 0.05";
    // Frame 36 began with 50 queued, which is no longer more than 50, so the budget takes its
    // first step down. Thirty steps lead from 0.050 back to 0.020, reached in frame 65 at index
    // 64.
    EXPECT_NEAR(gaps[35], 0.049f, 1e-6);
    EXPECT_NEAR(gaps[64], 0.020f, 1e-6);
    EXPECT_NEAR(gaps[84], 0.020f, 1e-6) << "never below 0.02";
    ASSERT_EQ(m_events.size(), 85u);
    // One message a frame for 85 frames must neither lose nor reorder the backlog that is carried
    // over.
    for (int i = 0; i < 85; ++i) {
        EXPECT_EQ(m_events[static_cast<size_t>(i)], fmt::format("recv:m{}", i));
    }
}

TEST_F(TcpClientBudgetTest, FastCallbacksEmptyTheQueueInOneFrame) {
    m_secondsPerMessage = 0.0;
    Queue(60);
    EXPECT_EQ(RunFrame(), 60u);
    // The backlog at the start of the frame decides, not the time used: 60 is more than 50, so the
    // budget grows although the queue was emptied. The 10 messages afterwards bring it back down.
    EXPECT_NEAR(m_client->postEventProcessGap(), 0.021f, 1e-6);
    Queue(10);
    EXPECT_EQ(RunFrame(), 10u);
    EXPECT_NEAR(m_client->postEventProcessGap(), 0.020f, 1e-6);
}

TEST_F(TcpClientBudgetTest, LargeBacklogIsWorkedOffWithoutTheBudget) {
    Queue(150);
    // At 0.1 each, these 50 messages take 5 simulated seconds, far beyond any budget. From 100
    // queued on the budget counts again, and since it is long used up, the frame stops there.
    EXPECT_EQ(RunFrame(), 50u) << "down to 100 queued whatever the time it takes";
    // This frame begins with 100, not more, so the usual limit of one slow message applies.
    EXPECT_EQ(RunFrame(), 1u);
}

TEST_F(TcpClientBudgetTest, AFrameHandsOverOnlyWhatWasQueuedWhenItBegan) {
    m_secondsPerMessage = 0.0;
    Queue(2);
    // While the frame hands over m0, another message arrives: it waits for the next frame.
    m_onMessage = [this](const std::string& body) {
        if (body == "m0") {
            // The callback runs within the frame and waits for the I/O thread to queue something.
            // That works only if the hand-over keeps the queue free while it calls out; otherwise
            // the wait would time out.
            m_client->Send(Command(Frame("later")));
            EXPECT_TRUE(WaitQueued(*m_client, 1));  // m1 is the hand-over's already
        }
    };
    // m0 and m1 only: although "later" was queued before m1 was delivered, it does not join the
    // running frame. This keeps a peer that answers quickly from prolonging a frame without end.
    EXPECT_EQ(RunFrame(), 2u);
    EXPECT_EQ(RunFrame(), 1u);
    EXPECT_THAT(m_events, ElementsAre("recv:m0", "recv:m1", "recv:later"));
}

TEST_F(TcpClientBudgetTest, WhatTheBudgetLeavesStaysAheadOfWhatArrivedMeanwhile) {
    Queue(2);
    m_onMessage = [this](const std::string& body) {
        if (body == "m0") {
            m_client->Send(Command(Frame("later")));
            EXPECT_TRUE(WaitQueued(*m_client, 1));
        }
    };
    // Each message takes longer than the budget: one a frame.
    EXPECT_EQ(RunFrame(), 1u);
    // m1, which the budget left over, is counted again and stands in front of "later". Putting it
    // behind the newer message would break the order of the stream.
    EXPECT_EQ(m_client->queuedEventCount(), 2);
    EXPECT_EQ(RunFrame(), 1u);
    EXPECT_EQ(RunFrame(), 1u);
    EXPECT_THAT(m_events, ElementsAre("recv:m0", "recv:m1", "recv:later"));
}

// A callback that closes or reconnects drops what was queued with the old connection,
// including what the frame had not handed over yet.
TEST_F(TcpClientBudgetTest, ACallbackThatClosesOrReconnectsDropsTheRest) {
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "reconnect" : "close");
        m_secondsPerMessage = 0.0;
        m_events.clear();
        // Acts on m0 alone, so the messages that were taken for the same frame are still
        // undelivered when the connection goes.
        m_onMessage = [&](const std::string& body) {
            if (body == "m0") {
                if (reconnect) {
                    m_client->Connect("127.0.0.1", m_peer.port());
                } else {
                    m_client->Close();
                }
            }
        };
        Queue(3);
        // m1 and m2 were already the frame's own and are dropped all the same, since they belong
        // to the connection that was just given up.
        EXPECT_EQ(RunFrame(), 1u);
        if (reconnect) {
            EXPECT_TRUE(TickUntil([&] { return m_events.size() >= 2; }));
            // The echo travels over the new connection, so once it is back, m1 and m2 had every
            // chance to turn up and did not.
            RoundTrip(*m_client);
            EXPECT_THAT(m_events, ElementsAre("recv:m0", "connected"));
        } else {
            EXPECT_EQ(m_client->queuedEventCount(), 0);
            HandOver(*m_client);
            EXPECT_THAT(m_events, ElementsAre("recv:m0"));
            m_onMessage = nullptr;
            // The reconnect round needs an open connection to start from, and this round has just
            // closed it.
            ASSERT_TRUE(ConnectTo(*m_client, "127.0.0.1", m_peer.port()));
        }
    }
}

TEST_F(TcpClientBudgetTest, ACallbackThatThrowsCostsOnlyItsOwnMessage) {
    m_secondsPerMessage = 0.0;
    m_onMessage = [](const std::string& body) {
        if (body == "m1") {
            throw std::runtime_error("script error");
        }
    };
    Queue(4);
    // m1 is recorded before its callback throws, so it counts. The exception ends the hand-over
    // for this frame and is logged rather than passed on to whoever called Tick.
    EXPECT_EQ(RunFrame(), 2u);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Exception, "TcpClient.Update: script error"));
    // m2 and m3 were kept and come in the next frame, in order; m1 is not delivered a second time.
    EXPECT_EQ(RunFrame(), 2u);
    EXPECT_THAT(m_events, ElementsAre("recv:m0", "recv:m1", "recv:m2", "recv:m3"));
}

}  // namespace
