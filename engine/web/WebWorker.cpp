#include "engine/web/WebWorker.h"

#include "engine/web/WebWorkerImpl.h"

namespace engine {

void WebWorker::Poll() {
    WebWorkerImpl::Get().Poll();
}

size_t WebWorker::activeCount() {
    return WebWorkerImpl::Get().activeCount();
}

void WebWorker::Shutdown() {
    WebWorkerImpl::Get().Shutdown();
}

}  // namespace engine
