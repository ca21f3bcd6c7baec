/*
 * Backs HTTP tests with two loopback servers, an engine runtime stepped by hand, and file helpers.
 * One server is a thread that stores raw request text under a mutex; the other is an nginx child
 * process configured from a generated file and tracked by its pid. Both take a port the kernel
 * picks, which their URLs then carry. A test publishes files, starts nginx, issues requests
 * through the engine, and ticks frames until a condition holds. It can then compare the received
 * bytes, the stored requests or the access log.
 */
#include "HttpTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/AsciiText.h"
#include "engine/scene/GameObject.h"
#include "engine/web/WebWorker.h"

// Launch() hands this to the child, so nginx inherits the test's environment.
extern char** environ;

namespace httptest {

namespace fs = std::filesystem;

ENGINE_DEFINE_COMPONENT(RoutineHost, engine::Behaviour)

// ---- RawHttpCatcher ----------------------------------------------------------------------

namespace {

// Port 0 makes bind() choose a free port, which getsockname() then reports.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace

// The socket is already listening when the thread starts, so a client may connect as soon as the
// constructor returns. The descriptor and port are set before the thread exists and need no lock.
RawHttpCatcher::RawHttpCatcher() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::abort();
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                return;  // the listener was shut down
            }
            Serve(connection);
            close(connection);
        }
    });
}

// The order matters: shutdown() makes the blocked accept() fail, which ends the loop, and the
// descriptor is closed only after the join, so the thread never uses a reused number. A connection
// being served is finished first.
RawHttpCatcher::~RawHttpCatcher() {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

// Reads until the head and the announced body are complete. The target stays at npos until the
// blank line arrives: with that at offset 40 and a Content-Length of 5, it becomes 40 + 4 + 5 = 49
// bytes.
void RawHttpCatcher::Serve(int connection) {
    // The five seconds apply to each recv(), not the whole request. A timeout or early close drops
    // the request unrecorded and unanswered.
    timeval limit{5, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    std::string request;
    size_t wanted = std::string::npos;
    char buffer[4096];
    while (request.size() < wanted) {
        const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return;
        }
        request.append(buffer, static_cast<size_t>(got));
        const size_t headEnd = request.find("\r\n\r\n");
        if (wanted == std::string::npos && headEnd != std::string::npos) {
            const std::string head = engine::AsciiText::Lower(request.substr(0, headEnd));
            // The leading line break ties the match to the start of a header line; the 17 skipped
            // characters are that break, the name and the colon. Only a lowered copy is searched,
            // so the stored request keeps its case.
            const size_t at = head.find("\r\ncontent-length:");
            const size_t body = at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
            wanted = headEnd + 4 + body;
        }
    }
    {
        // Stored before the answer goes out, so a client that has its response will find its
        // request in requests().
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const std::string_view answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    // With MSG_NOSIGNAL a client that has gone causes an error return instead of a SIGPIPE that
    // would end the test process.
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
}

std::string RawHttpCatcher::Url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

std::vector<std::string> RawHttpCatcher::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// ---- NginxServer -------------------------------------------------------------------------

namespace {

// Returns 0 on failure. The port is released again here, so another process can claim it before
// nginx binds; Start() therefore tries several times.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

}  // namespace

// The folders must exist before Launch(), which writes the configuration and opens the error log
// beneath them. m_root depends on m_prefix being declared first.
NginxServer::NginxServer() : m_root(m_prefix.path() / "www") {
    fs::create_directories(m_root);
    fs::create_directories(m_prefix.path() / "logs");
    fs::create_directories(m_prefix.path() / "tmp");
    // Readable by others, in case the server reads as an unprivileged user.
    chmod(m_prefix.path().c_str(), 0755);
    chmod(m_root.c_str(), 0755);
}

NginxServer::~NginxServer() {
    Stop();
}

bool NginxServer::Start() {
    if (m_pid > 0) {
        return true;
    }
    // Read before the loop: a port chosen by an earlier Start() is kept, so old URLs stay valid,
    // while a first start picks a new one per attempt.
    const bool samePort = m_port != 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!samePort) {
            m_port = FreeLoopbackPort();
        }
        if (Launch()) {
            return true;
        }
    }
    return false;
}

bool NginxServer::Launch() {
    const fs::path& prefix = m_prefix.path();
    const std::string p = prefix.string();
    const std::string root = m_root.string();
    // Doubled braces are literal ones for fmt. Without daemon and master modes the spawned process
    // is the server itself, so m_pid is the one to signal. The sub_filter never matches, but its
    // presence makes nginx drop the length and ranges.
    const std::string conf = fmt::format(
        R"(daemon off;
master_process off;
worker_processes 1;
error_log {p}/logs/error.log;
pid {p}/logs/nginx.pid;
events {{ worker_connections 64; }}
http {{
    log_format ranges '$request_uri "$http_range" $status';
    access_log {p}/logs/access.log ranges;
    client_body_temp_path {p}/tmp/body;
    proxy_temp_path {p}/tmp/proxy;
    fastcgi_temp_path {p}/tmp/fastcgi;
    uwsgi_temp_path {p}/tmp/uwsgi;
    scgi_temp_path {p}/tmp/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        location /slow/ {{ alias {root}/; limit_rate 16k; }}
        location /whole/ {{ alias {root}/; max_ranges 0; }}
        location /chunked/ {{
            alias {root}/;
            sub_filter 'never-in-the-files' '';
            sub_filter_types *;
        }}
        location = /shifted.bin {{
            add_header Content-Range "bytes 0-9/10" always;
            return 206 "0123456789";
        }}
        location = /unranged.bin {{ return 206 "0123456789"; }}
    }}
}}
)",
        fmt::arg("p", p), fmt::arg("root", root), fmt::arg("port", m_port));
    const std::string confPath = (prefix / "nginx.conf").string();
    std::ofstream(confPath) << conf;
    const std::string errorLog = (prefix / "logs" / "error.log").string();

    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", p, "-c", confPath, "-e", errorLog};
    // These pointers refer into args, which must stay unchanged until the spawn; the array ends
    // with a null.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looked at before the port, because a different process listening there would accept the
        // probe too. This call also reaps the child.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended: the port was taken, or the configuration refused
            return false;
        }
        if (Accepts(m_port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running but not accepting after ten seconds; it is ended so that a retry leaves no
    // child behind.
    Stop();
    return false;
}

// Polls for up to five seconds after SIGTERM, then kills and waits, so the child is reaped either
// way. m_port is kept for a restart, and a second call does nothing.
void NginxServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
}

// The explicit mode overrides a strict umask that would keep other users from reading the file.
void NginxServer::Publish(const std::string& name, const std::string& content) const {
    const fs::path path = m_root / name;
    WriteFile(path, content);
    chmod(path.c_str(), 0644);
}

// The path is appended as is and needs its leading slash. Before the first Start() the port is
// still 0.
std::string NginxServer::Url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

// Nginx writes a line when it finishes a request, which can be slightly after the client has the
// response. A missing log gives an empty list.
std::vector<std::string> NginxServer::AccessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(m_prefix.path() / "logs" / "access.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// ---- HttpTest ----------------------------------------------------------------------------

HttpTest::HttpTest() {
    m_runtime = std::make_unique<engine::Runtime>();
    m_host = engine::GameObject::Create("host")->AddComponent<RoutineHost>();
}

HttpTest::~HttpTest() {
    // The worker is shut down while the runtime still exists.
    engine::WebWorker::Shutdown();
    m_runtime.reset();
}

// The condition is tested before the first tick, so one that already holds runs no frame. The
// timeout is real time, not simulated time.
bool HttpTest::FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        m_runtime->Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Ticks without sleeping, so it gives the web worker's thread no time to progress; use
// FramesUntil() to wait for a transfer.
void HttpTest::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        m_runtime->Tick();
    }
}

// ---- Helpers -----------------------------------------------------------------------------

std::string Pattern(size_t size, unsigned seed) {
    // Not periodic, so bytes appended at a wrong offset never look right.
    std::string out(size, '\0');
    // A xorshift generator: equal seeds give equal bytes, and a shorter pattern is a prefix of a
    // longer one. A zero state would stay zero, hence the nonzero constant that seed 0 starts
    // from.
    uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<char>(state & 0xff);
    }
    return out;
}

std::vector<uint8_t> ToBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // Replaces existing content. The temporary stream closes at the end of the statement, so the
    // bytes can be read back right after.
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Compares the link targets of this process's descriptors with the resolved path, since Linux
// reports them resolved. A deleted file that is still open does not match, because its target
// gains a suffix.
bool IsOpenHere(const fs::path& path) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(path, ec);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError && target == wanted) {
            return true;
        }
    }
    return false;
}

}  // namespace httptest
