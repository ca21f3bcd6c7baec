/*
 * Listens to the engine log from construction to destruction and stores each line, with the
 * console switched off, so a test can ask afterwards what was logged.
 */
#include "LogCapture.h"

#include <algorithm>

namespace testsupport {

LogCapture::LogCapture() {
    engine::Log::SetConsoleEnabled(false);
    // The listener holds this object's address, so it must be removed before m_lines is gone.
    m_listener = engine::Log::AddListener(
        [this](const std::string& message, const std::string& stackTrace, engine::LogType type) {
            m_lines.push_back({type, message, stackTrace});
        });
}

LogCapture::~LogCapture() {
    engine::Log::RemoveListener(m_listener);
    engine::Log::SetConsoleEnabled(true);
}

bool LogCapture::Contains(engine::LogType type, const std::string& message) const {
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const Line& line) {
        // The whole message must match; a part of it is not enough.
        return line.type == type && line.message == message;
    });
}

size_t LogCapture::Count(engine::LogType type) const {
    return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(),
                                             [&](const Line& line) { return line.type == type; }));
}

}  // namespace testsupport
