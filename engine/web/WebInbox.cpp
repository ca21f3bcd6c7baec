/*
 * Moves events from worker threads to one client through a mutex-guarded vector, swapping buffers
 * where possible to keep the lock short; closing is final.
 */
#include "engine/web/WebInbox.h"

#include <iterator>

#include "engine/loop/IoInFlight.h"

namespace engine {

WebInbox::WebInbox(std::shared_ptr<IoInFlight> io) : m_io(std::move(io)) {}

void WebInbox::Post(std::vector<WebEvent>& events) {
    if (events.empty()) {
        return;
    }
    {
        std::vector<WebEvent> dropped;  // freed after the lock is let go
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            dropped.swap(events);
            return;
        }
        if (m_events.empty()) {
            m_events.swap(events);
        } else {
            std::move(events.begin(), events.end(), std::back_inserter(m_events));
            events.clear();
        }
    }
    // Notified after the lock is released, so a woken client need not wait for it.
    if (m_io) {
        m_io->Notify();
    }
}

void WebInbox::Post(WebEvent event) {
    std::vector<WebEvent> one;
    one.push_back(std::move(event));
    Post(one);
}

void WebInbox::Take(std::vector<WebEvent>& into) {
    std::lock_guard lock(m_mutex);
    // Pass into empty: whatever it holds lands in the queue and comes back with the next Take.
    into.swap(m_events);
}

void WebInbox::Close() {
    std::vector<WebEvent> dropped;
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_events);
}

}  // namespace engine
