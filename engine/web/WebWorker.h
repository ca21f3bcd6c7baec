#pragma once

#include <cstddef>

namespace engine {

/// The background worker (one thread, libcurl multi) that runs every request.
class WebWorker {
public:
    /// Hands finished work to the requests. Main thread, once a frame (the runtime calls it).
    static void Poll();
    /// Requests not yet done. Main thread.
    static size_t activeCount();
    /// Aborts everything and stops the thread; the next Send starts it again. Main thread.
    static void Shutdown();
};

}  // namespace engine
