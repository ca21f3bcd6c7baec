/*
 * Runs the network side of the web worker on one thread, with curl's multi interface. Each pass of
 * Run carries out the queued commands, lets curl work, completes ended and stalled transfers, and
 * sends what was learnt to the clients' inboxes before it sleeps. m_transfers owns the running
 * transfers by job id; events gather in m_out, in order, until Post delivers them. A transfer's
 * easy handle has to leave the multi handle before the transfer is freed.
 */
#include "engine/web/WebWorkerLoop.h"

#include <algorithm>
#include <chrono>

#include "engine/web/LocalFiles.h"
#include "engine/web/WebInbox.h"
#include "engine/web/WebTransfer.h"
#include "engine/web/WebWorkerThread.h"

namespace engine {
namespace {

// The longest the worker sleeps without news.
constexpr int kIdleWaitMs = 1000;

}  // namespace

WebWorkerLoop::WebWorkerLoop(WebWorkerThread& owner, CURLM* multi)
    : m_owner(owner), m_multi(multi) {}

// Transfers still running at a stop are detached without a Done event. The multi handle is still
// valid here, since the owner joins this thread before it frees it.
WebWorkerLoop::~WebWorkerLoop() {
    for (auto& [id, transfer] : m_transfers) {
        curl_multi_remove_handle(m_multi, transfer->easy);
    }
}

void WebWorkerLoop::Run() {
    std::vector<WebCommand> commands;
    while (m_owner.TakeCommands(commands)) {
        for (WebCommand& command : commands) {
            if (auto* start = std::get_if<WebStartCommand>(&command)) {
                Begin(std::move(start->job));
            } else {
                Remove(std::get<WebAbortCommand>(command).id);
            }
        }
        // TakeCommands swaps this vector with the shared queue, so commands left in it would go
        // back into the queue and run twice.
        commands.clear();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        // Finish gets copies of the handle and the result, because removing a handle from the
        // multi handle invalidates the message.
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                Finish(message->easy_handle, message->data.result);
            }
        }
        EndStalled();
        for (auto& [id, transfer] : m_transfers) {
            Flush(*transfer);
        }
        Post();
        // A curl_multi_wakeup sent since TakeCommands makes this return at once, so a command
        // posted during the pass does not wait out the sleep.
        curl_multi_poll(m_multi, nullptr, 0, WaitMs(), nullptr);
    }
}

void WebWorkerLoop::EndStalled() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint64_t> stalled;
    for (const auto& [id, transfer] : m_transfers) {
        if (transfer->StallDeadline() <= now) {
            stalled.push_back(id);
        }
    }
    for (const uint64_t id : stalled) {
        const auto it = m_transfers.find(id);
        std::unique_ptr<WebTransfer> transfer = std::move(it->second);
        m_transfers.erase(it);
        transfer->stalled = true;
        Complete(std::move(transfer), CURLE_OPERATION_TIMEDOUT);
    }
}

int WebWorkerLoop::WaitMs() const {
    // curl shortens the wait for its own timers; the stall limits are the worker's.
    auto wait = std::chrono::milliseconds(kIdleWaitMs);
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [id, transfer] : m_transfers) {
        const auto deadline = transfer->StallDeadline();
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            // Rounding up turns 0.4 ms into 1 ms instead of a zero wait that would spin. With
            // deadlines 700 and 400 ms away the wait goes 1000, 700, 400; a passed deadline gives
            // 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            wait = std::clamp(left, std::chrono::milliseconds(0), wait);
        }
    }
    return static_cast<int>(wait.count());
}

void WebWorkerLoop::Queue(const WebJob& job, WebEvent event) {
    m_out.push_back({job.inbox, std::move(event)});
}

void WebWorkerLoop::PostDone(const WebJob& job, WebOutcome outcome) {
    WebEvent event;
    event.kind = WebEvent::Kind::Done;
    event.id = job.id;
    event.outcome = std::move(outcome);
    Queue(job, std::move(event));
}

void WebWorkerLoop::Post() {
    // The inner loop advances i by at least one, as an event matches its own inbox. Clients A, A,
    // B, A make three posts, which keeps the order of events.
    for (size_t i = 0; i < m_out.size();) {
        WebInbox& inbox = *m_out[i].inbox;
        for (; i < m_out.size() && m_out[i].inbox.get() == &inbox; ++i) {
            m_batch.push_back(std::move(m_out[i].event));
        }
        inbox.Post(m_batch);
        m_batch.clear();
    }
    m_out.clear();
}

void WebWorkerLoop::Begin(WebJob job) {
    if (job.hooks.answer) {
        WebOutcome outcome;
        // A throwing hook also counts as an answer: RunWorkerHook puts the error in the outcome
        // and the URL is not fetched.
        if (RunWorkerHook(outcome, [&] { return job.hooks.answer(outcome); })) {
            PostDone(job, std::move(outcome));
            return;
        }
    }
    if (job.localPath) {
        ReadLocalJob(job, m_batch);
        for (WebEvent& event : m_batch) {
            Queue(job, std::move(event));
        }
        m_batch.clear();
        return;
    }
    auto transfer = std::make_unique<WebTransfer>(std::move(job));
    WebTransfer& t = *transfer;
    if (!t.Configure() || curl_multi_add_handle(m_multi, t.easy) != CURLM_OK) {
        WebOutcome outcome;
        outcome.error = "cannot start a transfer";
        PostDone(t.job, std::move(outcome));
        return;
    }
    m_transfers.emplace(t.job.id, std::move(transfer));
}

void WebWorkerLoop::Remove(uint64_t id) {
    const auto it = m_transfers.find(id);
    // The id is unknown when the transfer has already completed or never began, so an abort may
    // arrive late.
    if (it == m_transfers.end()) {
        return;
    }
    curl_multi_remove_handle(m_multi, it->second->easy);
    m_transfers.erase(it);
}

void WebWorkerLoop::Flush(WebTransfer& t) {
    if (t.headKnown && !t.headPosted) {
        t.headPosted = true;
        WebEvent head;
        head.kind = WebEvent::Kind::Head;
        head.id = t.job.id;
        head.outcome.responseCode = t.headCode;
        head.outcome.reason = t.reason;
        head.outcome.headers = t.headers;
        head.outcome.contentLength = t.headLength;
        Queue(t.job, std::move(head));
    }
    // downloaded is the running total: if 1000 was posted and 5000 has arrived, one event says
    // 5000 however many writes came between.
    if (t.downloaded != t.postedDownloaded || !t.pending.empty()) {
        t.postedDownloaded = t.downloaded;
        WebEvent progress;
        progress.kind = WebEvent::Kind::Progress;
        progress.id = t.job.id;
        progress.outcome.downloaded = t.downloaded;
        progress.chunk = std::move(t.pending);
        t.pending.clear();
        Queue(t.job, std::move(progress));
    }
}

void WebWorkerLoop::Finish(CURL* easy, CURLcode result) {
    char* priv = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
    const auto* found = reinterpret_cast<const WebTransfer*>(priv);
    if (found == nullptr) {
        return;
    }
    const auto it = m_transfers.find(found->job.id);
    if (it == m_transfers.end()) {
        return;
    }
    std::unique_ptr<WebTransfer> transfer = std::move(it->second);
    m_transfers.erase(it);
    Complete(std::move(transfer), result);
}

void WebWorkerLoop::Complete(std::unique_ptr<WebTransfer> transfer, CURLcode result) {
    WebTransfer& t = *transfer;
    CURL* easy = t.easy;
    // A body-less answer (HEAD, 204, an empty error page) never passed the write
    // callback; its head is whatever curl holds now, if an answer came at all.
    if (!t.headKnown) {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code != 0) {
            t.CaptureHead();
        }
    }
    // Queues the head and the last bytes ahead of Done.
    Flush(t);

    WebOutcome outcome = t.TakeOutcome(result);
    if (t.job.hooks.finish) {
        // A throwing finish hook replaces the whole outcome with an error, even after a successful
        // transfer.
        RunWorkerHook(outcome, [&] {
            t.job.hooks.finish(outcome);
            return true;
        });
    }
    curl_multi_remove_handle(m_multi, t.easy);
    PostDone(t.job, std::move(outcome));
}

}  // namespace engine
