/*
 * Alternates a poll of the web worker with the condition, sleeping 2 ms between rounds. The
 * condition is tested before the deadline, so even a max of zero gives one poll and one test.
 */
#include "tests/support/WebPoll.h"

#include <thread>

#include "engine/web/WebWorker.h"

namespace testsupport {

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    for (;;) {
        engine::WebWorker::Poll();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace testsupport
