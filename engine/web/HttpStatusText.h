#pragma once

#include <string>

namespace engine {

/// The error text of an HTTP status: "" for 2xx, "no answer" for 0, else "CODE PHRASE" with
/// the server's own phrase when it sent one (HTTP/2 sends none), a standard phrase otherwise
/// ("404 Not Found"), or "CODE HTTP error" for a code without one.
std::string HttpStatusError(long code, const std::string& reason);

}  // namespace engine
