#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace servetest {

/// Collects a server's log lines from whatever thread writes them.
class LineLog {
public:
    std::function<void(const std::string&)> Sink();
    std::vector<std::string> Lines() const;
    bool Has(const std::string& line) const;
    /// Waits until a line containing part arrives; false when max passes first.
    bool WaitFor(const std::string& part, std::chrono::milliseconds max);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

/// Polls until done() or max passes: the servers run on real threads.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds max = std::chrono::seconds(10));

}  // namespace servetest
