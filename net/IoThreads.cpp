#include "net/IoThreads.h"

#include <exception>
#include <mutex>

#include "engine/log/Log.h"

namespace GameNet {

std::shared_ptr<IoThreads> IoThreads::Acquire() {
    static std::mutex mutex;
    static std::weak_ptr<IoThreads> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<IoThreads> threads = current.lock();
    if (!threads) {
        threads = std::make_shared<IoThreads>();
        current = threads;
    }
    return threads;
}

// The concurrency hint lets asio run a completion that a handler starts on the same thread
// without waking another.
IoThreads::IoThreads() : m_context(kThreadCount), m_work(asio::make_work_guard(m_context)) {
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads.emplace_back([this] {
            // A handler that throws is logged; the thread goes on serving the others.
            for (;;) {
                try {
                    m_context.run();
                    return;
                } catch (const std::exception& e) {
                    engine::Log::Error("I/O thread: a completion handler failed: {}", e.what());
                }
            }
        });
    }
}

IoThreads::~IoThreads() {
    m_work.reset();
    m_context.stop();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

}  // namespace GameNet
