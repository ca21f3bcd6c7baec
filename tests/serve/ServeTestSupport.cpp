/*
 * Lets a test thread wait for what server threads do. LineLog gathers lines under a mutex, through
 * the function Sink returns, and wakes waiters on each one; WaitUntil polls a condition that has
 * no such signal.
 */
#include "ServeTestSupport.h"

#include <algorithm>
#include <thread>

namespace servetest {

std::function<void(const std::string&)> LineLog::Sink() {
    // The function captures this, so the LineLog must outlive whatever holds it.
    return [this](const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    };
}

std::vector<std::string> LineLog::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LineLog::Has(const std::string& line) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

bool LineLog::WaitFor(const std::string& part, std::chrono::milliseconds max) {
    std::unique_lock lock(m_mutex);
    // The predicate runs before the first wait, so a line logged earlier also counts.
    return m_changed.wait_for(lock, max, [&] {
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    });
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace servetest
