/*
 * Passes each call to the current client's registry without ever creating one, so a client that
 * made no request has nothing to poll and counts 0.
 */
#include "engine/web/WebWorker.h"

#include "engine/web/WebRegistry.h"

namespace engine {

void WebWorker::Poll() {
    if (WebRegistry* registry = WebRegistry::FindCurrent()) {
        registry->Poll();
    }
}

size_t WebWorker::activeCount() {
    const WebRegistry* registry = WebRegistry::FindCurrent();
    return registry != nullptr ? registry->activeCount() : 0;
}

void WebWorker::Shutdown() {
    if (WebRegistry* registry = WebRegistry::FindCurrent()) {
        registry->Shutdown();
    }
}

}  // namespace engine
