#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/web/WebJob.h"

namespace engine {

class IoInFlight;

/// One client's queue of news from the shared worker threads: they post, the client's own
/// thread takes (WebRegistry::Poll). Each job carries its client's inbox, so a result can
/// only ever reach the client that started it. Once closed (the client shut its requests
/// down or is gone) what was queued is dropped and later posts are too.
class WebInbox {
public:
    /// io hears of every post, so a frame waiting for I/O wakes as a result comes in.
    explicit WebInbox(std::shared_ptr<IoInFlight> io);

    /// Any thread; the events are moved out.
    void Post(std::vector<WebEvent>& events);
    void Post(WebEvent event);
    /// The client's thread: everything queued, in the order it was posted.
    void Take(std::vector<WebEvent>& into);
    /// The client's thread.
    void Close();

private:
    const std::shared_ptr<IoInFlight> m_io;
    std::mutex m_mutex;
    std::vector<WebEvent> m_events;
    bool m_closed = false;
};

}  // namespace engine
