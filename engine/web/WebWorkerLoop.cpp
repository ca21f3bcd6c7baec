#include "engine/web/WebWorkerLoop.h"

#include "engine/web/LocalFiles.h"
#include "engine/web/WebTransfer.h"
#include "engine/web/WebWorkerImpl.h"

namespace engine {
namespace {

// The longest the worker sleeps without news; curl shortens it for its own timers.
constexpr int kIdleWaitMs = 1000;

}  // namespace

WebWorkerLoop::WebWorkerLoop(WebWorkerImpl& owner, CURLM* multi) : m_owner(owner), m_multi(multi) {}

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
        commands.clear();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                Finish(message->easy_handle, message->data.result);
            }
        }
        for (auto& [id, transfer] : m_transfers) {
            Flush(*transfer);
        }
        m_owner.PostEvents(m_events);
        m_events.clear();
        curl_multi_poll(m_multi, nullptr, 0, kIdleWaitMs, nullptr);
    }
}

void WebWorkerLoop::PostDone(uint64_t id, WebOutcome outcome) {
    WebEvent event;
    event.kind = WebEvent::Kind::Done;
    event.id = id;
    event.outcome = std::move(outcome);
    m_events.push_back(std::move(event));
}

void WebWorkerLoop::Begin(WebJob job) {
    if (job.hooks.answer) {
        WebOutcome outcome;
        if (RunWorkerHook(outcome, [&] { return job.hooks.answer(outcome); })) {
            PostDone(job.id, std::move(outcome));
            return;
        }
    }
    if (job.localPath) {
        ReadLocalJob(job, m_events);
        return;
    }
    auto transfer = std::make_unique<WebTransfer>(std::move(job));
    WebTransfer& t = *transfer;
    if (!t.Configure() || curl_multi_add_handle(m_multi, t.easy) != CURLM_OK) {
        WebOutcome outcome;
        outcome.error = "cannot start a transfer";
        PostDone(t.job.id, std::move(outcome));
        return;
    }
    m_transfers.emplace(t.job.id, std::move(transfer));
}

void WebWorkerLoop::Remove(uint64_t id) {
    const auto it = m_transfers.find(id);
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
        m_events.push_back(std::move(head));
    }
    if (t.downloaded != t.postedDownloaded || !t.pending.empty()) {
        t.postedDownloaded = t.downloaded;
        WebEvent progress;
        progress.kind = WebEvent::Kind::Progress;
        progress.id = t.job.id;
        progress.outcome.downloaded = t.downloaded;
        progress.chunk = std::move(t.pending);
        t.pending.clear();
        m_events.push_back(std::move(progress));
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
    WebTransfer& t = *transfer;
    // A body-less answer (HEAD, 204, an empty error page) never passed the write
    // callback; its head is whatever curl holds now, if an answer came at all.
    if (!t.headKnown) {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code != 0) {
            t.CaptureHead();
        }
    }
    Flush(t);

    WebOutcome outcome = t.TakeOutcome(result);
    if (t.job.hooks.finish) {
        RunWorkerHook(outcome, [&] {
            t.job.hooks.finish(outcome);
            return true;
        });
    }
    curl_multi_remove_handle(m_multi, t.easy);
    PostDone(t.job.id, std::move(outcome));
}

}  // namespace engine
