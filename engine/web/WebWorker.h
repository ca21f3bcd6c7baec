#pragma once

#include <cstddef>

namespace engine {

/// The web worker: one network thread (libcurl multi) and the file readers, shared by every
/// client of the process; each client's requests and results are its own (WebRegistry).
class WebWorker {
public:
    /// Hands what the worker learnt over to the current client's requests. The client's
    /// thread, once a frame (the runtime calls it).
    static void Poll();
    /// The current client's requests not yet done.
    static size_t activeCount();
    /// Aborts the current client's requests and lets go of the shared worker, whose threads
    /// stop when no other client holds them; the client's next request starts them again.
    /// Destroying the client's runtime does the same. Other clients are not touched.
    static void Shutdown();
};

}  // namespace engine
