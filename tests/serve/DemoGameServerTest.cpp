/*
 * Runs a DemoGameServer against real loopback sockets and checks both the bytes on the wire and
 * the server's counters and log lines. A request frame is a two-byte big-endian body length, a
 * two-byte message id and then the fields; the tests build it either from literal bytes or with
 * the client's write stream. Replies come back through ReadFrame, which drops the length, and are
 * read field by field. After a login the server pushes three news messages on a timer, so a test
 * that goes on talking must expect them between its replies.
 */
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "LoopbackSocket.h"
#include "ServeTestSupport.h"
#include "app/serve/DemoGameProtocol.h"
#include "app/serve/DemoGameServer.h"
#include "net/ReadByteStream.h"
#include "net/WriteByteStream.h"

using namespace std::chrono_literals;
using GameNet::ReadByteStream;
using GameNet::WriteByteStream;
using servetest::LineLog;
using servetest::LoopbackSocket;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

// A frame built with the client's own byte stream, as the game's scripts would.
Bytes ClientFrame(uint16_t id, const std::vector<std::string>& texts) {
    // The length is known only once the texts are written, so two bytes are skipped at the start
    // and filled in last. The final resize cuts the 4096-byte buffer down to the bytes used; id
    // and texts together must fit in it.
    Bytes frame(4096);
    WriteByteStream stream(frame);
    stream.OffSet(2);
    stream.WriteInt16(static_cast<int16_t>(id));
    for (const std::string& text : texts) {
        stream.WriteString(text);
    }
    WriteByteStream::WriteInt16(frame, static_cast<int16_t>(stream.GetWriteLength()), 0);
    frame.resize(static_cast<size_t>(stream.cur()));
    return frame;
}

// A message as the client reads it: the id, then the fields through the client's reader.
struct Message {
    // Members initialise in declaration order, so body must stay declared before fields, which is
    // built over *body. Reading the id here leaves the reader at the first field, where the tests
    // start.
    explicit Message(Bytes bytes)
        : body(std::make_shared<const Bytes>(std::move(bytes))), fields(*body) {
        id = static_cast<uint16_t>(fields.ReadInt16());
    }

    std::shared_ptr<const Bytes> body;  // shared, so the reader's view survives copies
    ReadByteStream fields;
    uint16_t id = 0;
};

// Gives each test its own running server on a port the system picks, so tests neither share
// counters nor compete for a fixed port.
class DemoGameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.SetLog(log.Sink());
        // Short enough that all three pushes arrive quickly. It is set before Start; a test that
        // needs another interval makes its own server.
        server.SetPushInterval(20ms);
        std::string error;
        ASSERT_TRUE(server.Start(0, &error)) << error;
        ASSERT_GT(server.port(), 0);
    }

    // A function that returns a value cannot use ASSERT, so a timeout is recorded and the test
    // goes on with a two-byte zero body. Message can then still read an id, 0, which the caller's
    // own check rejects.
    Message NextMessage(LoopbackSocket& socket) {
        const auto body = socket.ReadFrame(10s);
        EXPECT_TRUE(body) << "no frame arrived";
        return Message(body.value_or(Hex({0, 0})));
    }

    // Logs in and reads the reply; returns the session id.
    int32_t Login(LoopbackSocket& socket, const std::string& user) {
        // Takes the very next message as the reply, so call it only while no pushes are due on
        // this socket. The reply's fields are a result byte, where 0 means success, then the
        // session id; the welcome text after them is left unread.
        EXPECT_TRUE(socket.Send(ClientFrame(1, {user})));
        Message reply = NextMessage(socket);
        EXPECT_EQ(reply.id, static_cast<uint16_t>(DemoMsg::LoginReply));
        EXPECT_EQ(reply.fields.ReadByte(), 0);
        return reply.fields.ReadInt32();
    }

    // Declared before server, so it is destroyed after it and outlives the server that was given
    // its sink.
    LineLog log;
    DemoGameServer server;
};

// The worked example of docs/dev-server.md, byte for byte.
TEST_F(DemoGameServerTest, LoginExampleFromTheDocs) {
    LoopbackSocket socket(server.port());
    // The body length 7 is two bytes of id, two of text length and the three letters of "ann".
    ASSERT_TRUE(socket.Send(Hex({0x00, 0x07, 0x00, 0x01, 0x00, 0x03, 0x61, 0x6E, 0x6E})));
    const auto reply = socket.ReadFrame(10s);
    ASSERT_TRUE(reply);
    // Id 2, result 0, session 1, then a text of 0x0C = 12 bytes, "welcome, ann".
    EXPECT_EQ(*reply, Hex({0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x77, 0x65,
                           0x6C, 0x63, 0x6F, 0x6D, 0x65, 0x2C, 0x20, 0x61, 0x6E, 0x6E}));
    const auto news = socket.ReadFrame(10s);
    ASSERT_TRUE(news);
    const Bytes text = {'n', 'e', 'w', 's', ' ', '1', ' ', 'o', 'f', ' ',
                        '3', ' ', 'f', 'o', 'r', ' ', 'a', 'n', 'n'};
    // Id 5, push index 1, then a text length of 0x13 = 19, the size of "news 1 of 3 for ann".
    Bytes expected = Hex({0x00, 0x05, 0x01, 0x00, 0x13});
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(*news, expected);
}

TEST_F(DemoGameServerTest, LoginEchoPushesInOrderThenByeAndClose) {
    LoopbackSocket socket(server.port());
    EXPECT_EQ(Login(socket, "ann"), 1);
    ASSERT_TRUE(socket.Send(ClientFrame(3, {"héllo, wörld"})));

    std::vector<int> newsOrder;
    std::vector<std::string> echoes;
    // The pushes run on a timer, so the echo may arrive before, between or after them. Messages
    // are sorted by id, and order is checked only among the pushes.
    while (newsOrder.size() < 3 || echoes.empty()) {
        Message message = NextMessage(socket);
        if (message.id == static_cast<uint16_t>(DemoMsg::News)) {
            const int index = message.fields.ReadByte();
            newsOrder.push_back(index);
            EXPECT_EQ(message.fields.ReadString(), fmt::format("news {} of 3 for ann", index));
        } else if (message.id == static_cast<uint16_t>(DemoMsg::EchoReply)) {
            echoes.push_back(message.fields.ReadString());
        } else {
            FAIL() << "unexpected message id " << message.id;
        }
    }
    EXPECT_THAT(newsOrder, ElementsAre(1, 2, 3));
    EXPECT_THAT(echoes, ElementsAre("héllo, wörld"));

    // A logout is the bare id 6, hence a body length of 2.
    ASSERT_TRUE(socket.Send(Hex({0x00, 0x02, 0x00, 0x06})));
    Message bye = NextMessage(socket);
    EXPECT_EQ(bye.id, static_cast<uint16_t>(DemoMsg::Bye));
    EXPECT_EQ(bye.fields.ReadString(), "bye");
    EXPECT_TRUE(socket.WaitClosed(10s));

    // Waited for rather than read once, so the test does not depend on whether the server counts
    // the logout before or after the connection closes.
    ASSERT_TRUE(servetest::WaitUntil([&] { return server.counts().logouts == 1; }));
    const DemoGameCounts counts = server.counts();
    EXPECT_EQ(counts.connections, 1);
    EXPECT_EQ(counts.logins, 1);
    EXPECT_EQ(counts.echoes, 1);
    EXPECT_EQ(counts.pushes, 3);
    EXPECT_EQ(counts.unknown, 0);
    EXPECT_EQ(counts.malformed, 0);
    EXPECT_TRUE(log.Has("game: connection 1 login \"ann\" session 1"));
}

TEST_F(DemoGameServerTest, LogoutStopsPushesThatAreStillDue) {
    // The fixture's server already runs with 20 ms. Ten seconds leaves the first push still due
    // when the logout arrives, so the next message is the bye and the push count stays 0.
    DemoGameServer slow;
    slow.SetLog(log.Sink());
    slow.SetPushInterval(10s);
    ASSERT_TRUE(slow.Start(0));
    LoopbackSocket socket(slow.port());
    Login(socket, "bob");
    ASSERT_TRUE(socket.Send(ClientFrame(6, {})));
    EXPECT_EQ(NextMessage(socket).id, static_cast<uint16_t>(DemoMsg::Bye));
    EXPECT_TRUE(socket.WaitClosed(10s));
    EXPECT_EQ(slow.counts().pushes, 0);
}

TEST_F(DemoGameServerTest, FramesSplitAcrossWritesAndJoinedInOneWrite) {
    LoopbackSocket socket(server.port());
    const Bytes login = ClientFrame(1, {"carol"});
    // Header byte by byte, then the body in three pieces.
    const std::vector<std::pair<size_t, size_t>> pieces = {
        {0, 1}, {1, 1}, {2, 3}, {5, 2}, {7, login.size() - 7}};
    for (const auto& [at, count] : pieces) {
        ASSERT_TRUE(socket.Send(Bytes(login.begin() + at, login.begin() + at + count)));
        // Without a pause the system may join the pieces into one read, and the split would go
        // untested.
        std::this_thread::sleep_for(5ms);
    }
    Message reply = NextMessage(socket);
    EXPECT_EQ(reply.id, static_cast<uint16_t>(DemoMsg::LoginReply));

    // Two echoes in one write, the second split off at its header.
    Bytes both = ClientFrame(3, {"one"});
    const Bytes second = ClientFrame(3, {"two"});
    // Only the first byte of the second frame's length goes along, so the server must keep half a
    // length after finishing the first frame.
    both.insert(both.end(), second.begin(), second.begin() + 1);
    ASSERT_TRUE(socket.Send(both));
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(socket.Send(Bytes(second.begin() + 1, second.end())));
    std::vector<std::string> echoes;
    // News for carol may come between the echoes and is skipped; any other id fails the test.
    while (echoes.size() < 2) {
        Message message = NextMessage(socket);
        if (message.id == static_cast<uint16_t>(DemoMsg::EchoReply)) {
            echoes.push_back(message.fields.ReadString());
        } else if (message.id != static_cast<uint16_t>(DemoMsg::News)) {
            FAIL() << "unexpected message id " << message.id;
        }
    }
    EXPECT_THAT(echoes, ElementsAre("one", "two"));
}

TEST_F(DemoGameServerTest, UnknownIdsGetAnErrorAndTheConnectionStays) {
    LoopbackSocket socket(server.port());
    // Nobody logs in here, so no news mixes in and each next message is the answer. Id 2 is the
    // server's own login reply, which is unknown as a request.
    for (uint16_t id : {0, 2, 999, 0xFFFF}) {
        ASSERT_TRUE(socket.Send(ClientFrame(id, {})));
        Message error = NextMessage(socket);
        EXPECT_EQ(error.id, static_cast<uint16_t>(DemoMsg::Error));
        // ReadInt16 is signed, so 0xFFFF reads as -1 until it is cast back.
        EXPECT_EQ(static_cast<uint16_t>(error.fields.ReadInt16()), id);
        EXPECT_EQ(error.fields.ReadString(), fmt::format("unknown message id {}", id));
    }
    ASSERT_TRUE(socket.Send(ClientFrame(3, {"still here"})));
    EXPECT_EQ(NextMessage(socket).fields.ReadString(), "still here");
    EXPECT_EQ(server.counts().unknown, 4);
}

TEST_F(DemoGameServerTest, LoginRefusals) {
    LoopbackSocket socket(server.port());
    const std::string tooLong(kDemoMaxUserName + 1, 'x');
    // One name is empty and the other is one character over the limit; a name of exactly the limit
    // is accepted below.
    for (const std::string& name : {std::string(), tooLong}) {
        ASSERT_TRUE(socket.Send(ClientFrame(1, {name})));
        Message reply = NextMessage(socket);
        EXPECT_EQ(reply.id, static_cast<uint16_t>(DemoMsg::LoginReply));
        EXPECT_EQ(reply.fields.ReadByte(), static_cast<uint8_t>(DemoLoginResult::BadName));
        EXPECT_EQ(reply.fields.ReadInt32(), 0);
    }
    // Session 1 shows that the two refusals used up no session id and left the connection usable.
    EXPECT_EQ(Login(socket, std::string(kDemoMaxUserName, 'y')), 1);
    ASSERT_TRUE(socket.Send(ClientFrame(1, {"again"})));
    Message again = NextMessage(socket);
    // The login above started the pushes, so some may arrive ahead of this reply.
    while (again.id == static_cast<uint16_t>(DemoMsg::News)) {
        again = NextMessage(socket);
    }
    EXPECT_EQ(again.id, static_cast<uint16_t>(DemoMsg::LoginReply));
    EXPECT_EQ(again.fields.ReadByte(), static_cast<uint8_t>(DemoLoginResult::AlreadyLoggedIn));
    EXPECT_EQ(server.counts().logins, 1);
    // A second connection gets the next session id.
    LoopbackSocket other(server.port());
    EXPECT_EQ(Login(other, "dave"), 2);
}

TEST_F(DemoGameServerTest, MalformedFramesCloseTheConnection) {
    struct Case {
        const char* what;
        Bytes frame;
        const char* line;
    };
    // In the third case the text claims 5 bytes but only one follows. In the fourth the text is
    // empty and one byte is left over.
    const Case cases[] = {
        {"empty body", Hex({0x00, 0x00}), "a body of 0 bytes has no message id"},
        {"one-byte body", Hex({0x00, 0x01, 0x00}), "a body of 1 bytes has no message id"},
        {"text longer than the body", Hex({0x00, 0x05, 0x00, 0x01, 0x00, 0x05, 0x61}),
         "login request is not one text"},
        {"echo with bytes after the text", Hex({0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x01}),
         "echo request is not one text"},
        {"logout with fields", Hex({0x00, 0x03, 0x00, 0x06, 0x01}),
         "logout request carries 1 bytes"},
    };
    int malformed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackSocket socket(server.port());
        ASSERT_TRUE(socket.Send(c.frame));
        EXPECT_TRUE(socket.WaitClosed(10s));
        EXPECT_TRUE(log.WaitFor(c.line, 10s));
        // Each case uses a fresh connection and adds exactly one to the count. The increment
        // inside the macro is fine, as gtest evaluates the argument once.
        EXPECT_EQ(server.counts().malformed, ++malformed);
    }
    EXPECT_EQ(server.counts().echoes + server.counts().logins, 0);
}

TEST_F(DemoGameServerTest, ClientLeavingMidFrameIsLogged) {
    {
        LoopbackSocket socket(server.port());
        // The length announces 0x10 = 16 bytes but only the two of the id follow, so the server is
        // still waiting when the socket closes.
        ASSERT_TRUE(socket.Send(Hex({0x00, 0x10, 0x00, 0x03})));
        // Makes sure the server has taken the connection before the scope ends and closes it.
        ASSERT_TRUE(log.WaitFor("connected from 127.0.0.1", 10s));
    }
    EXPECT_TRUE(
        log.WaitFor("game: connection 1 closed by the client in the middle of a frame", 10s));
    { LoopbackSocket socket(server.port()); }
    EXPECT_TRUE(log.WaitFor("game: connection 2 closed by the client", 10s));
}

TEST_F(DemoGameServerTest, StopClosesConnectionsWithPushesPending) {
    LoopbackSocket socket(server.port());
    Login(socket, "erin");
    LoopbackSocket idle(server.port());
    // A connect can succeed before the server has accepted it, so the test waits until both
    // connections are counted and Stop has both to close.
    ASSERT_TRUE(servetest::WaitUntil([&] { return server.counts().connections == 2; }));
    server.Stop();
    EXPECT_TRUE(idle.WaitClosed(10s));
    // News may already lie in this socket, so it is read to its end instead of being expected to
    // close without data.
    EXPECT_TRUE(socket.ReadUntilClosed(10s).has_value());
    server.Stop();
    LoopbackSocket late(server.port());
    EXPECT_FALSE(late.connected());
}

TEST(DemoGameServerStart, PortInUseAndStartedTwice) {
    DemoGameServer first;
    first.SetLog({});
    std::string error;
    ASSERT_TRUE(first.Start(0, &error)) << error;
    // Starting a running server fails but leaves it listening, which the port clash below relies
    // on.
    EXPECT_FALSE(first.Start(0, &error));
    DemoGameServer second;
    EXPECT_FALSE(second.Start(first.port(), &error));
    EXPECT_THAT(error, HasSubstr(fmt::format("cannot listen on 127.0.0.1:{}", first.port())));
    second.Stop();
    // Stop must also return on a server that never started.
    DemoGameServer never;
    never.Stop();
}

}  // namespace
