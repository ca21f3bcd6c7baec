/*
 * Runs a block of clients in this process, one thread each, and reports them as JSON lines on
 * standard output. Each thread sleeps until its place in the ramp, writes "start", runs its client
 * while passing stages on, and writes "done" with the result. The threads share one EventWriter,
 * whose lock keeps their lines from mixing.
 */
#include "app/bots/BotWorker.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/bots/BotClient.h"
#include "app/bots/BotReport.h"

namespace {

// One line at a time on standard output, flushed, so the supervisor reads whole events.
class EventWriter {
public:
    void Write(const nlohmann::json& event) {
        // dump escapes line breaks inside strings, so one event is one line.
        const std::string line = event.dump() + "\n";
        std::lock_guard lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

}  // namespace

std::string BotClientFolder(const std::string& root, int id) {
    return fmt::format("{}/client-{}", root, id);
}

int RunBotWorker(const BotWorkerOptions& options) {
    EventWriter writer;
    const std::chrono::steady_clock::time_point epoch{std::chrono::nanoseconds(options.epochNs)};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(options.clients));
    for (int i = 0; i < options.clients; ++i) {
        const int id = options.firstClient + i;
        // options and writer are captured by reference, which holds because every thread is joined
        // before the return.
        threads.emplace_back([&options, &writer, epoch, id] {
            // The ramp spans the whole run: with 60 s and a total of 120, id 30 starts at 15 s. A
            // start already past begins at once.
            const double offset = options.total > 0 ? options.rampSeconds * id / options.total : 0;
            std::this_thread::sleep_until(epoch +
                                          std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::duration<double>(offset)));
            writer.Write({{"event", "start"}, {"client", id}});
            BotClientOptions client;
            client.id = id;
            client.total = options.total;
            client.resourceHost = options.resourceHost;
            client.builtinDataPath = options.builtinDataPath;
            client.persistentDataPath = BotClientFolder(options.persistentRoot, id);
            client.scriptFile = options.scriptFile;
            client.seconds = options.durationSeconds;
            client.holdSeconds = options.holdSeconds;
            const BotClientResult result =
                RunBotClient(client, [&writer, id](const std::string& s) {
                    writer.Write({{"event", "stage"}, {"client", id}, {"stage", s}});
                });
            writer.Write({{"event", "done"}, {"client", id}, {"result", BotResultToJson(result)}});
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return 0;
}
