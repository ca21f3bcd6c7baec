#pragma once

#include <string>
#include <vector>

#include "engine/log/Log.h"

namespace testsupport {

/// Records every engine log line while alive, and keeps the console quiet.
class LogCapture {
public:
    struct Line {
        engine::LogType type;
        std::string message;
        std::string stackTrace;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return m_lines; }
    bool Contains(engine::LogType type, const std::string& message) const;
    /// Number of lines of this type.
    size_t Count(engine::LogType type) const;
    void Clear() { m_lines.clear(); }

private:
    int m_listener = 0;
    std::vector<Line> m_lines;
};

}  // namespace testsupport
