#pragma once

#include <cstdint>

namespace engine {

/// Bounds on one transfer, each off at 0. They are checked on the worker, in real time
/// whatever clock the frames run on, and a transfer that passes one fails with its text.
struct WebLimits {
    /// The whole transfer: "Operation timed out after N milliseconds with M bytes received".
    double timeoutSeconds = 0.0;
    /// No byte (of the head or the body) for this long, from the start of the transfer:
    /// "no data received for N seconds".
    double stallSeconds = 0.0;
    /// The body's size: an answer that announces more fails at once, a body that passes it
    /// fails as soon as it does: "the answer is larger than N bytes". A cached copy larger
    /// than this is not used.
    uint64_t maxBytes = 0;
};

}  // namespace engine
