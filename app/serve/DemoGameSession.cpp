/*
 * Runs one client's conversation as a chain of asynchronous steps: a two-byte length is read, then
 * the body, then Dispatch answers it and starts the next read unless the session is ending.
 * Replies and timed news both go through Send, whose queue lets a single write run at a time. The
 * handler of each pending operation holds a shared pointer to the session, so the object must be
 * owned by a shared_ptr before Start and stays alive until its last handler has run.
 */
#include "app/serve/DemoGameSession.h"

#include <utility>

#include <fmt/format.h>

#include "app/serve/DemoGameProtocol.h"
#include "app/serve/PrintableText.h"
#include "net/ReadByteStream.h"

// The timer takes its executor from m_socket, not from the parameter, which has been moved from by
// then; this relies on m_socket being declared before m_pushTimer. shared is kept by reference and
// must outlive the session.
DemoGameSession::DemoGameSession(asio::ip::tcp::socket socket, DemoGameShared& shared, int number)
    : m_socket(std::move(socket)),
      m_pushTimer(m_socket.get_executor()),
      m_shared(shared),
      m_number(number) {}

void DemoGameSession::Start() {
    asio::error_code ec;
    // The error_code form does not throw when the client has already gone; the read started below
    // then ends the session.
    const auto peer = m_socket.remote_endpoint(ec);
    Log(ec ? "connected"
           : fmt::format("connected from {}:{}", peer.address().to_string(), peer.port()));
    ReadHead();
}

void DemoGameSession::Close() {
    if (m_closed) {
        return;
    }
    // Set before the cancellations, because the aborted handlers still run later and look at this
    // flag to end without logging or sending.
    m_closed = true;
    m_pushTimer.cancel();
    asio::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

void DemoGameSession::ReadHead() {
    asio::async_read(m_socket, asio::buffer(m_head),
                     [self = shared_from_this()](const asio::error_code& error, size_t got) {
                         if (error) {
                             // One head byte received means the client stopped inside a frame;
                             // none means it left between frames.
                             self->OnReadError(error, got > 0);
                             return;
                         }
                         self->ReadBody();
                     });
}

void DemoGameSession::ReadBody() {
    // The cast keeps lengths from 32768 to 65535 positive. A head of 00 05 announces five bytes:
    // two of message id and three of fields.
    const auto length = static_cast<uint16_t>(GameNet::ReadByteStream::ReadInt16(m_head, 0));
    if (length < 2) {
        Malformed(fmt::format("a body of {} bytes has no message id", length));
        return;
    }
    m_body.resize(length);
    asio::async_read(m_socket, asio::buffer(m_body),
                     [self = shared_from_this()](const asio::error_code& error, size_t) {
                         if (error) {
                             self->OnReadError(error, true);
                             return;
                         }
                         self->Dispatch();
                     });
}

void DemoGameSession::OnReadError(const asio::error_code& error, bool midFrame) {
    if (m_closed) {
        return;
    }
    if (error == asio::error::eof) {
        Log(midFrame ? "closed by the client in the middle of a frame" : "closed by the client");
    } else {
        Log(fmt::format("receive failed: {}", error.message()));
    }
    Close();
}

void DemoGameSession::Dispatch() {
    const std::span<const uint8_t> body(m_body);
    const auto id = static_cast<uint16_t>(GameNet::ReadByteStream::ReadInt16(body, 0));
    // ReadBody lets no body shorter than the id through, so this stays in range; a body of exactly
    // two bytes gives empty fields.
    const std::span<const uint8_t> fields = body.subspan(2);
    switch (static_cast<DemoMsg>(id)) {
        case DemoMsg::LoginRequest:
            Login(fields);
            break;
        case DemoMsg::EchoRequest:
            Echo(fields);
            break;
        case DemoMsg::LogoutRequest:
            Logout(fields);
            break;
        default:
            Unknown(id);
            break;
    }
    // The fields given to the handlers point into m_body, which the next frame overwrites, so
    // reading resumes only after they return.
    if (!m_closed && !m_closeWhenSent) {
        ReadHead();
    }
}

void DemoGameSession::Login(std::span<const uint8_t> fields) {
    DemoBodyReader reader(fields);
    std::string user;
    if (!reader.Text(user) || !reader.Done()) {
        Malformed("login request is not one text");
        return;
    }
    DemoBodyWriter reply(DemoMsg::LoginReply);
    // Session ids start at 1, so 0 means not logged in. Both refusals leave the connection open,
    // and the client may send further requests.
    if (m_sessionId != 0) {
        Log(fmt::format("login \"{}\" refused: already logged in", PrintableText(user)));
        reply.Byte(static_cast<uint8_t>(DemoLoginResult::AlreadyLoggedIn))
            .Int32(0)
            .Text("already logged in");
        Send(reply.Frame());
        return;
    }
    if (user.empty() || user.size() > kDemoMaxUserName) {
        Log(fmt::format("login refused: a user name of {} bytes", user.size()));
        reply.Byte(static_cast<uint8_t>(DemoLoginResult::BadName))
            .Int32(0)
            .Text(fmt::format("a user name has 1 to {} bytes", kDemoMaxUserName));
        Send(reply.Frame());
        return;
    }
    m_user = user;
    m_sessionId = m_shared.nextSessionId++;
    m_shared.Bump(&DemoGameCounts::logins);
    Log(fmt::format("login \"{}\" session {}", PrintableText(m_user), m_sessionId));
    reply.Byte(static_cast<uint8_t>(DemoLoginResult::Ok))
        .Int32(m_sessionId)
        .Text(fmt::format("welcome, {}", m_user));
    Send(reply.Frame());
    PushNext();
}

void DemoGameSession::Echo(std::span<const uint8_t> fields) {
    DemoBodyReader reader(fields);
    std::string text;
    if (!reader.Text(text) || !reader.Done()) {
        Malformed("echo request is not one text");
        return;
    }
    m_shared.Bump(&DemoGameCounts::echoes);
    Send(DemoBodyWriter(DemoMsg::EchoReply).Text(text).Frame());
}

void DemoGameSession::Logout(std::span<const uint8_t> fields) {
    if (!fields.empty()) {
        Malformed(fmt::format("logout request carries {} bytes", fields.size()));
        return;
    }
    m_shared.Bump(&DemoGameCounts::logouts);
    Log("logout");
    // Cancelling does not stop a timer handler that is already queued as expired; the raised count
    // makes that one return without sending, so no news follows the bye.
    m_pushTimer.cancel();
    m_newsSent = kDemoNewsCount;
    Send(DemoBodyWriter(DemoMsg::Bye).Text("bye").Frame());
    // Setting this after Send is early enough: a completion handler does not run inside the
    // async_write call, so WriteNext sees the flag once the queue is empty.
    m_closeWhenSent = true;
}

void DemoGameSession::Unknown(uint16_t id) {
    m_shared.Bump(&DemoGameCounts::unknown);
    Log(fmt::format("unknown message id {}", id));
    Send(DemoBodyWriter(DemoMsg::Error)
             .Int16(static_cast<int16_t>(id))
             .Text(fmt::format("unknown message id {}", id))
             .Frame());
}

void DemoGameSession::Malformed(const std::string& why) {
    m_shared.Bump(&DemoGameCounts::malformed);
    Log(fmt::format("malformed frame: {}; closing", why));
    Close();
}

// Each expiry sends one message and arms the timer for the next. With a count of 3 and 200 ms,
// news 1, 2 and 3 go out about 200, 400 and 600 ms after the login, and then the chain ends.
void DemoGameSession::PushNext() {
    if (m_closed || m_newsSent >= kDemoNewsCount) {
        return;
    }
    m_pushTimer.expires_after(m_shared.pushInterval);
    m_pushTimer.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (error || self->m_closed || self->m_newsSent >= kDemoNewsCount) {
            return;
        }
        const int index = ++self->m_newsSent;
        self->m_shared.Bump(&DemoGameCounts::pushes);
        self->Send(
            DemoBodyWriter(DemoMsg::News)
                .Byte(static_cast<uint8_t>(index))
                .Text(fmt::format("news {} of {} for {}", index, kDemoNewsCount, self->m_user))
                .Frame());
        self->PushNext();
    });
}

void DemoGameSession::Send(std::vector<uint8_t> frame) {
    if (m_closed || frame.empty()) {
        return;
    }
    m_outbox.push_back(std::move(frame));
    // While a write is running, its handler picks up the new frame; a second async_write on the
    // same socket could mix the bytes of two frames.
    if (!m_writing) {
        WriteNext();
    }
}

void DemoGameSession::WriteNext() {
    if (m_outbox.empty()) {
        m_writing = false;
        if (m_closeWhenSent) {
            Log("closed after bye");
            Close();
        }
        return;
    }
    m_writing = true;
    // async_write does not copy the bytes, so the frame stays at the front until the handler pops
    // it. Adding to the back of a deque does not move it.
    asio::async_write(m_socket, asio::buffer(m_outbox.front()),
                      [self = shared_from_this()](const asio::error_code& error, size_t) {
                          if (self->m_closed) {
                              return;
                          }
                          if (error) {
                              self->Log(fmt::format("send failed: {}", error.message()));
                              self->Close();
                              return;
                          }
                          self->m_outbox.pop_front();
                          self->WriteNext();
                      });
}

void DemoGameSession::Log(const std::string& text) const {
    m_shared.log(fmt::format("game: connection {} {}", m_number, text));
}
