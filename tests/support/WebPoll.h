#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

/// Hands web results over (and ticks nothing else) until done() or max passes; the web
/// worker is a real thread, so a short sleep between polls is the honest wait.
bool PollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds max = std::chrono::seconds(10));

}  // namespace testsupport
