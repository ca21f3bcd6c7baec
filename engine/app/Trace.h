#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

/// The run's trace: one JSON object a line, for a person (or a test) to see what a headless
/// run did. Every line has "frame", "time" (game seconds), "realtime" (seconds since start-up)
/// and "event"; the rest depends on the event (docs/trace.md). Each client has its own: the
/// file opened while its runtime is current, closed at the latest with the runtime. Main
/// thread only.
class Trace {
public:
    /// Starts writing to path (replacing it); false, with the reason in *error, when it cannot.
    static bool Open(const std::string& path, std::string* error = nullptr);
    static void Close();
    static bool enabled();
    /// Writes one line; fields must be a JSON object (its members follow the common ones).
    static void Write(std::string_view event,
                      const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
};

}  // namespace engine
