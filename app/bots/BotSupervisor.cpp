/*
 * Runs one shard of a bot run: it forks worker processes, reads the JSON event lines they write to
 * a pipe, and turns each client's end into progress output, a report and an exit code. Run
 * prepares the folder, blocks the stop signals, starts the workers, follows them and then builds
 * the report. Follow is a single-threaded loop that handles signals, pipes, deadlines and ended
 * processes, so the worker and client lists need no lock. A client's result is set once, by its
 * own "done" event or, failing that, when its worker is reaped.
 */
#include "app/bots/BotSupervisor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/bots/BotProgress.h"
#include "app/bots/BotReport.h"
#include "app/bots/BotWorker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Past the last client's duration, what is still running is taken for hung.
constexpr double kGraceSeconds = 10.0;
// After asking the workers to stop, this long before they are killed.
constexpr double kStopSeconds = 3.0;
constexpr size_t kWorkerLastLines = 12;

// The live view redraws this often.
constexpr double kLiveSeconds = 0.5;

struct ClientView {
    std::optional<BotClientResult> result;
};

// A worker from fork to reaping. fd and reaped change separately: the pipe can close before the
// process is reaped, and a reaped worker stays in the list because the report needs its record.
struct Worker {
    BotWorkerRecord record;
    pid_t pid = -1;
    int fd = -1;
    std::string buffer;
    std::string logFile;
    bool reaped = false;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// User and system time together. Whole seconds and microseconds are summed apart: 1.6 s of user
// and 0.7 s of system time give 1 + 1300000 / 1e6 = 2.3.
double CpuSeconds(const rusage& ru) {
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> LastLines(const std::string& file) {
    std::ifstream in(file);
    std::deque<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (lines.size() > kWorkerLastLines) {
            lines.pop_front();
        }
    }
    return {lines.begin(), lines.end()};
}

class Supervisor {
public:
    explicit Supervisor(const BotRunOptions& options) : m_options(options) {}

    int Run() {
        if (!Prepare()) {
            return 2;
        }
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // A shell starts a background job with SIGINT ignored, and an ignored signal never
        // reaches the signalfd: the supervisor is to stop on either.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        sigset_t previous;
        // Blocked signals wait for the signalfd instead of ending the supervisor. The old mask is
        // kept for two uses: each child restores it before exec, and Run restores it at the end.
        sigprocmask(SIG_BLOCK, &signals, &previous);
        m_signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        std::tie(m_first, m_end) = ShardSlice(m_options.count, m_options.shard, m_options.shards);
        m_clients.assign(static_cast<size_t>(m_end - m_first), ClientView{});
        m_progress.emplace(m_end - m_first);
        m_live = isatty(STDOUT_FILENO) == 1;
        const bool started = StartWorkers(previous);
        if (started) {
            Follow();
        } else {
            StopAll(SIGKILL);
            while (Reap(true)) {
            }
        }
        if (m_signalFd >= 0) {
            close(m_signalFd);
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return started ? Finish() : 2;
    }

private:
    bool Prepare() {
        std::error_code ec;
        m_root = m_options.persistentRoot;
        if (m_root.empty()) {
            // With no persistent root given, mkdtemp makes a fresh folder and writes its real name
            // over the X's in pattern, so m_root is taken from pattern afterwards.
            std::string pattern = (fs::temp_directory_path(ec) / "veldor-bots-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                fmt::print(stderr, "veldor bots: cannot make a folder for the clients: {}\n",
                           std::strerror(errno));
                return false;
            }
            m_root = pattern;
        }
        fs::create_directories(fs::path(m_root) / "logs", ec);
        if (ec) {
            fmt::print(stderr, "veldor bots: cannot make {}: {}\n", m_root, ec.message());
            return false;
        }
        std::array<char, 4096> exe{};
        // readlink adds no terminating zero, so the length it returns sets the string's end. The
        // workers are started from this path.
        const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        if (n <= 0) {
            fmt::print(stderr, "veldor bots: cannot find this executable: {}\n",
                       std::strerror(errno));
            return false;
        }
        m_executable.assign(exe.data(), static_cast<size_t>(n));
        return true;
    }

    // The command line that carries a worker's share and the run's settings across exec. "--total"
    // is the whole run's count, not the shard's, so a client's place in the ramp is the same on
    // whichever machine runs it.
    std::vector<std::string> WorkerArgs(const Worker& w, int64_t epochNs) const {
        return {m_executable,
                "bots-worker",
                "--first",
                std::to_string(w.record.firstClient),
                "--clients",
                std::to_string(w.record.clients),
                "--total",
                std::to_string(m_options.count),
                "--epoch-ns",
                std::to_string(epochNs),
                "--ramp",
                fmt::format("{}", m_options.rampSeconds),
                "--duration",
                fmt::format("{}", m_options.durationSeconds),
                "--hold",
                fmt::format("{}", m_options.holdSeconds),
                "--resource-host",
                m_options.resourceHost,
                "--builtin",
                m_options.builtinDataPath,
                "--persistent-root",
                m_root,
                "--game-script",
                m_options.scriptFile};
    }

    // Forks one worker for each block of clients. On false, the workers already in m_workers may
    // still be running and Run has to kill them.
    bool StartWorkers(const sigset_t& childMask) {
        m_start = Clock::now();
        // The start goes to the workers as a steady-clock reading; that clock is shared by the
        // processes of one machine, so both sides measure from the same instant.
        const int64_t epochNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(m_start.time_since_epoch())
                .count();
        const int per = std::max(1, m_options.clientsPerWorker);
        const pid_t self = getpid();
        // With 120 clients and 50 to a worker, the blocks hold 50, 50 and 20. per is at least 1,
        // or the loop would not advance.
        for (int first = m_first; first < m_end; first += per) {
            Worker w;
            w.record.index = static_cast<int>(m_workers.size());
            w.record.firstClient = first;
            w.record.clients = std::min(per, m_end - first);
            w.logFile = fmt::format("{}/logs/worker-{}.log", m_root, w.record.index);
            const std::vector<std::string> args = WorkerArgs(w, epochNs);
            // argv points into args, so args must stay alive and unchanged until exec. Both are
            // built before fork because allocating memory in the child is not async-signal-safe.
            std::vector<char*> argv;
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            int fds[2];
            // Close-on-exec keeps these descriptors out of the worker; the dup2 copies on stdout
            // and stderr lose the flag and stay open.
            if (pipe2(fds, O_CLOEXEC) != 0) {
                fmt::print(stderr, "veldor bots: pipe: {}\n", std::strerror(errno));
                return false;
            }
            const int log = open(w.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (log < 0) {
                fmt::print(stderr, "veldor bots: cannot write {}: {}\n", w.logFile,
                           std::strerror(errno));
                close(fds[0]);
                close(fds[1]);
                return false;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                // Only async-signal-safe calls until exec. The worker dies with the
                // supervisor, however the supervisor ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // If the supervisor ended before prctl took effect, no death signal would come;
                // the changed parent shows it.
                if (getppid() != self) {
                    _exit(127);
                }
                dup2(fds[1], STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
                // The blocked mask survives exec, so without this a SIGTERM from StopAll would
                // stay pending in the worker.
                sigprocmask(SIG_SETMASK, &childMask, nullptr);
                execv(argv[0], argv.data());
                _exit(127);
            }
            // The worker must hold the only write end, or the read in ReadEvents would not see the
            // end of the stream.
            close(fds[1]);
            close(log);
            if (pid < 0) {
                fmt::print(stderr, "veldor bots: cannot start a worker: {}\n",
                           std::strerror(errno));
                close(fds[0]);
                return false;
            }
            // Only the supervisor's end is non-blocking: ReadEvents reads until EAGAIN, while the
            // worker's writes still wait when the pipe is full.
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            w.pid = pid;
            w.fd = fds[0];
            m_workers.push_back(std::move(w));
        }
        return true;
    }

    // Loops until every worker is reaped, not until the pipes close. Each pass takes signals
    // first, then events, then deadlines, then ended workers, so a stop or a timeout seen in a
    // pass is recorded before reaping gives the unfinished clients their outcome.
    void Follow() {
        const auto deadline =
            m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                          m_options.rampSeconds + m_options.durationSeconds + kGraceSeconds));
        const double every = m_live ? kLiveSeconds : m_options.progressSeconds;
        auto nextProgress = m_start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(every));
        std::optional<Clock::time_point> killAt;
        while (std::any_of(m_workers.begin(), m_workers.end(),
                           [](const Worker& w) { return !w.reaped; })) {
            std::vector<pollfd> fds;
            fds.push_back({m_signalFd, POLLIN, 0});
            for (const Worker& w : m_workers) {
                // Worker i sits at fds[i + 1], after the signalfd. A closed pipe's -1 keeps its
                // slot so the indices match, and poll ignores it.
                fds.push_back({w.fd, POLLIN, 0});
            }
            // The deadlines, the progress print and the reaping of a worker whose pipe is already
            // closed do not wake poll, so it waits 200 ms at most.
            poll(fds.data(), fds.size(), 200);
            if ((fds[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                // Drains the signalfd; only the first signal counts, so a second Ctrl-C neither
                // changes the exit code nor moves the kill time.
                while (read(m_signalFd, &info, sizeof info) == sizeof info) {
                    if (m_stopSignal == 0) {
                        m_stopSignal = static_cast<int>(info.ssi_signo);
                        fmt::print("bots: stopping on {}\n",
                                   m_stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
                        std::fflush(stdout);
                        // The message now sits below the live view; with 0 the next redraw starts
                        // under it instead of erasing it.
                        m_viewLines = 0;
                        StopAll(SIGTERM);
                        killAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(kStopSeconds));
                    }
                }
            }
            for (size_t i = 0; i < m_workers.size(); ++i) {
                if (fds[i + 1].fd >= 0 && fds[i + 1].revents != 0) {
                    ReadEvents(m_workers[i]);
                }
            }
            const auto now = Clock::now();
            if (!killAt && now >= deadline) {
                m_hung = true;
                fmt::print("bots: the clients still running after {:.0f} s are stopped\n",
                           Seconds(now - m_start));
                m_viewLines = 0;
                StopAll(SIGTERM);
                killAt = now + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(kStopSeconds));
            }
            if (killAt && now >= *killAt) {
                StopAll(SIGKILL);
            }
            while (Reap(false)) {
            }
            if (now >= nextProgress) {
                PrintProgress(now);
                nextProgress = now + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(every));
            }
        }
    }

    // Empties the pipe into w.buffer, then handles the complete lines. With a 40-byte line, its
    // newline and 10 more bytes buffered, 41 bytes are erased and 10 wait for the next read.
    void ReadEvents(Worker& w) {
        std::array<char, 65536> chunk{};
        for (;;) {
            const ssize_t n = read(w.fd, chunk.data(), chunk.size());
            if (n > 0) {
                w.buffer.append(chunk.data(), static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || errno != EAGAIN) {
                close(w.fd);
                w.fd = -1;
            }
            break;
        }
        size_t start = 0;
        for (size_t end; (end = w.buffer.find('\n', start)) != std::string::npos; start = end + 1) {
            HandleEvent(w, w.buffer.substr(start, end - start));
        }
        w.buffer.erase(0, start);
    }

    // Takes one line from a worker. Parsing without exceptions turns bad JSON into a non-object,
    // which gets id -1 and fails the range check. The range is the worker's own block, so a line
    // cannot change a client of another worker.
    void HandleEvent(const Worker& w, const std::string& line) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        const int id = event.is_object() ? event.value("client", -1) : -1;
        const int first = w.record.firstClient;
        if (id < first || id >= first + w.record.clients) {
            fmt::print(stderr, "veldor bots: worker {} sent a line that is not an event: {}\n",
                       w.record.index, line.substr(0, 200));
            return;
        }
        const int index = id - m_first;
        ClientView& client = m_clients[static_cast<size_t>(index)];
        const std::string kind = event.value("event", "");
        const double now = Seconds(Clock::now() - m_start);
        if (kind == "start") {
            m_progress->Started(index, now);
        } else if (kind == "stage") {
            m_progress->Stage(index, event.value("stage", ""), now);
        } else if (kind == "done" && event.contains("result") && !client.result) {
            client.result = BotResultFromJson(event["result"]);
            client.result->id = id;
            m_progress->Ended(index, *client.result);
        }
    }

    void StopAll(int signal) {
        for (const Worker& w : m_workers) {
            // A reaped pid may already belong to another process, so it must not be signalled.
            if (!w.reaped && w.pid > 0) {
                kill(w.pid, signal);
            }
        }
    }

    // One ended worker reaped; false when none is left to reap now.
    bool Reap(bool block) {
        // With block set, wait4 waits for the first unreaped worker in list order; otherwise
        // workers still running are passed over. Callers loop, as each call reaps at most one.
        for (Worker& w : m_workers) {
            if (w.reaped || w.pid <= 0) {
                continue;
            }
            int status = 0;
            rusage ru{};
            // wait4 rather than waitpid, for the resource use of this one child; on Linux
            // ru_maxrss is in kilobytes.
            const pid_t pid = wait4(w.pid, &status, block ? 0 : WNOHANG, &ru);
            if (pid != w.pid) {
                continue;
            }
            if (w.fd >= 0) {
                // What the worker wrote before it ended is still in the pipe. It has to be read
                // before AccountUnfinished, or a client whose "done" is waiting there would be
                // counted as unfinished.
                ReadEvents(w);
            }
            w.reaped = true;
            w.record.peakRssKb = ru.ru_maxrss;
            w.record.cpuSeconds = CpuSeconds(ru);
            w.record.end = WIFSIGNALED(status) ? fmt::format("signal {}", WTERMSIG(status))
                                               : fmt::format("exit {}", WEXITSTATUS(status));
            AccountUnfinished(w);
            return true;
        }
        return false;
    }

    // The clients of an ended worker that sent no end of their own.
    void AccountUnfinished(const Worker& w) {
        // A stop signal outranks the time limit. Without either, the worker ended on its own, even
        // if with exit code 0, so its clients count as crashed.
        const std::string outcome = m_stopSignal != 0 ? "stopped" : m_hung ? "hung" : "crashed";
        std::vector<std::string> lines;
        for (int i = 0; i < w.record.clients; ++i) {
            ClientView& client = m_clients[static_cast<size_t>(w.record.firstClient + i - m_first)];
            if (client.result) {
                continue;
            }
            if (lines.empty()) {
                lines = LastLines(w.logFile);
                lines.push_back(
                    fmt::format("worker {} ended with {}", w.record.index, w.record.end));
            }
            BotClientResult result;
            result.id = w.record.firstClient + i;
            result.outcome = outcome;
            result.lastLines = lines;
            m_progress->Ended(result.id - m_first, result);
            if (outcome == "crashed") {
                fmt::print(stderr, "veldor bots: client {} crashed with worker {} ({}): {}\n",
                           result.id, w.record.index, w.record.end,
                           lines.size() > 1 ? lines[lines.size() - 2] : "no log line");
            }
            client.result = std::move(result);
        }
    }

    void PrintProgress(Clock::time_point now) {
        const double elapsed = Seconds(now - m_start);
        if (!m_live) {
            fmt::print("{}\n", m_progress->Line(elapsed));
            std::fflush(stdout);
            return;
        }
        // Back to the view's first line, and everything below it cleared.
        if (m_viewLines > 0) {
            fmt::print("\x1b[{}F\x1b[J", m_viewLines);
        }
        const std::vector<std::string> lines = m_progress->View(elapsed);
        for (const std::string& line : lines) {
            fmt::print("{}\n", line);
        }
        m_viewLines = static_cast<int>(lines.size());
        std::fflush(stdout);
    }

    // Builds the report and the exit code. A report that cannot be written gives 1 ahead of
    // everything else; then a stop gives 128 plus the signal, so 130 for SIGINT and 143 for
    // SIGTERM; then 0 needs every client of the shard to be "ok".
    int Finish() {
        std::vector<BotClientResult> results;
        for (size_t i = 0; i < m_clients.size(); ++i) {
            BotClientResult r;
            if (m_clients[i].result) {
                r = *m_clients[i].result;
            } else {
                r.id = m_first + static_cast<int>(i);
                r.outcome = "not_started";
            }
            results.push_back(std::move(r));
        }
        std::vector<BotWorkerRecord> workers;
        for (const Worker& w : m_workers) {
            workers.push_back(w.record);
        }
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double wall = Seconds(Clock::now() - m_start);
        const nlohmann::json supervisor = {
            {"peakRssKb", self.ru_maxrss},
            {"cpuSeconds", CpuSeconds(self)},
            {"wallSeconds", wall},
            {"cpuShare", wall > 0 ? CpuSeconds(self) / wall : 0.0},
            {"stoppedBy", m_stopSignal == SIGINT    ? "SIGINT"
                          : m_stopSignal == SIGTERM ? "SIGTERM"
                          : m_hung                  ? "time"
                                                    : ""},
            {"persistentRoot", m_root},
            {"shard", fmt::format("{}/{}", m_options.shard, m_options.shards)}};
        const nlohmann::json report = BuildBotReport(results, workers, supervisor);
        PrintProgress(Clock::now());
        int ok = 0;
        fmt::print("bots: ended after {:.1f} s:", wall);
        for (const auto& [outcome, n] : report["outcomes"].items()) {
            fmt::print(" {} {}", outcome, n.get<int>());
            ok += outcome == "ok" ? n.get<int>() : 0;
        }
        fmt::print("\n");
        std::fflush(stdout);
        if (!m_options.reportFile.empty()) {
            std::ofstream out(m_options.reportFile);
            out << report.dump(2) << "\n";
            if (!out) {
                fmt::print(stderr, "veldor bots: cannot write the report {}\n",
                           m_options.reportFile);
                return 1;
            }
        }
        if (m_stopSignal != 0) {
            return 128 + m_stopSignal;
        }
        return ok == m_end - m_first ? 0 : 1;
    }

    const BotRunOptions& m_options;
    std::string m_root;
    std::string m_executable;
    int m_first = 0;
    int m_end = 0;
    int m_signalFd = -1;
    bool m_live = false;
    // Lines of the live view on the screen, redrawn in place.
    int m_viewLines = 0;
    std::optional<BotProgress> m_progress;
    int m_stopSignal = 0;
    bool m_hung = false;
    Clock::time_point m_start;
    std::vector<Worker> m_workers;
    std::vector<ClientView> m_clients;
};

}  // namespace

// Cuts at count * k / shards, rounded down, so neighbouring shards share an edge and the slices
// cover every id once. 10 clients over 3 shards cut at 0, 3, 6 and 10, which gives 3, 3 and 4.
// shards must not be 0.
std::pair<int, int> ShardSlice(int count, int shard, int shards) {
    const auto edge = [count, shards](int k) {
        return static_cast<int>(static_cast<int64_t>(count) * k / shards);
    };
    return {edge(shard - 1), edge(shard)};
}

int RunBots(const BotRunOptions& options) {
    return Supervisor(options).Run();
}
