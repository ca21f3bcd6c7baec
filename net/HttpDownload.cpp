#include "net/HttpDownload.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/core/AsciiText.h"
#include "engine/routine/Wait.h"
#include "engine/web/WebRequest.h"

#include "net/Http.h"
#include "net/HttpDownloadHandler.h"

namespace GameNet {
namespace {

namespace fs = std::filesystem;

std::optional<int64_t> ParseLength(std::string_view text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

/// A Content-Range value: "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL"; TOTAL may be "*".
struct ContentRange {
    std::optional<int64_t> first;
    std::optional<int64_t> total;
};

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = engine::AsciiText::Trim(value, engine::AsciiText::kBlank);
    constexpr std::string_view kUnit = "bytes ";
    if (value.substr(0, kUnit.size()) != kUnit) {
        return std::nullopt;
    }
    value = engine::AsciiText::Trim(value.substr(kUnit.size()), engine::AsciiText::kBlank);
    const size_t slash = value.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    ContentRange range;
    const std::string_view total = value.substr(slash + 1);
    if (total != "*") {
        range.total = ParseLength(total);
        if (!range.total) {
            return std::nullopt;
        }
    }
    const std::string_view span = value.substr(0, slash);
    if (span == "*") {
        return range;
    }
    const size_t dash = span.find('-');
    if (dash == std::string_view::npos || !ParseLength(span.substr(dash + 1))) {
        return std::nullopt;
    }
    range.first = ParseLength(span.substr(0, dash));
    if (!range.first) {
        return std::nullopt;
    }
    return range;
}

/// The file being downloaded, opened for writing without losing what it holds.
class DownloadFile {
public:
    /// The error text, or none once the file is open at its end.
    std::optional<std::string> Open(const std::string& path) {
        m_path = path;
        const fs::path target(path);
        std::error_code ec;
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path(), ec);
            if (ec) {
                return fmt::format("cannot create the folder of {}: {}", path, ec.message());
            }
        }
        {
            // Reading and writing keeps the content but needs the file to exist.
            std::ofstream create(target, std::ios::binary | std::ios::app);
            if (!create) {
                return fmt::format("cannot open {} for writing", path);
            }
        }
        m_stream.open(target, std::ios::binary | std::ios::in | std::ios::out);
        m_stream.seekp(0, std::ios::end);
        const std::streamoff end = m_stream.tellp();
        if (!m_stream || end < 0) {
            return fmt::format("cannot open {} for writing", path);
        }
        m_length = end;
        return std::nullopt;
    }

    std::fstream& stream() { return m_stream; }
    /// Bytes the file held when opened.
    int64_t length() const { return m_length; }
    const std::string& path() const { return m_path; }

    /// Empties the file; the stream object stays the same, so a handler on it goes on.
    bool Rewind() {
        m_stream.close();
        m_stream.clear();
        m_stream.open(fs::path(m_path),
                      std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        return static_cast<bool>(m_stream);
    }

    bool Close() {
        if (!m_stream.is_open()) {
            return true;
        }
        m_stream.close();
        return !m_stream.fail();
    }

private:
    std::string m_path;
    std::fstream m_stream;
    int64_t m_length = 0;
};

/// Decides, once the answer's head is in, whether its body may reach the file.
class AnswerGate {
public:
    AnswerGate(HttpDownloadHandler& handler, DownloadFile& file, std::string url)
        : m_handler(handler), m_file(file), m_url(std::move(url)) {}

    void SetRequest(engine::WebRequest* request) { m_request = request; }

    void OnHead(int64_t contentLength) {
        if (m_request == nullptr) {
            return;
        }
        const long code = m_request->responseCode();
        if (code == 206) {
            // Appending bytes from anywhere else than the file's end would corrupt it.
            const auto header = m_request->GetResponseHeader("Content-Range");
            const auto range = header ? ParseContentRange(*header) : std::nullopt;
            if (!range || range->first != m_file.length()) {
                Refuse(
                    fmt::format("Url({}) request failed, response code: 206, Content-Range "
                                "\"{}\" does not start at byte {}",
                                m_url, header.value_or(""), m_file.length()));
                return;
            }
            m_mode = Mode::Append;
        } else if (code == 200) {
            // The whole file came instead of the rest: it replaces what is there.
            if (m_file.length() > 0 && !m_file.Rewind()) {
                Refuse(fmt::format("cannot write {}", m_file.path()));
                return;
            }
            m_mode = Mode::Write;
        } else {
            m_mode = Mode::Drop;
            return;
        }
        if (contentLength >= 0) {
            m_handler.ReceiveContentLength(contentLength);
        }
    }

    bool OnData(const uint8_t* data, size_t size) {
        if (m_mode == Mode::Append || m_mode == Mode::Write) {
            return m_handler.ReceiveData(data, static_cast<int64_t>(size));
        }
        // An error answer's body is read to its end, for a clean error text, and dropped.
        return m_mode == Mode::Drop;
    }

    /// Writes what is buffered, closes the file and gives the download's error.
    std::optional<std::string> Finish(const engine::WebRequest& request) {
        const bool flushed = m_handler.Flush();
        const bool closed = m_file.Close();
        if (m_refusal) {
            return m_refusal;
        }
        if (!flushed || !closed) {
            return fmt::format("cannot write {}", m_file.path());
        }
        switch (m_mode) {
            case Mode::Append:
            case Mode::Write:
                // A transfer cut short is an error even after a 206.
                return request.error().empty() ? std::nullopt : Http::GetWebRequestError(request);
            case Mode::Drop:
                if (request.responseCode() == 416 && request.error().empty() && IsWhole(request)) {
                    return std::nullopt;
                }
                break;
            case Mode::Waiting:
                break;
        }
        return Http::GetWebRequestError(request);
    }

private:
    enum class Mode { Waiting, Append, Write, Drop };

    void Refuse(std::string error) {
        m_refusal = std::move(error);
        m_mode = Mode::Waiting;
        m_request->Abort();
    }

    // A 416 names the server's length: equal to the file's, nothing was missing.
    bool IsWhole(const engine::WebRequest& request) const {
        const auto header = request.GetResponseHeader("Content-Range");
        const auto range = header ? ParseContentRange(*header) : std::nullopt;
        return range && !range->first && range->total == m_file.length();
    }

    HttpDownloadHandler& m_handler;
    DownloadFile& m_file;
    std::string m_url;
    engine::WebRequest* m_request = nullptr;
    Mode m_mode = Mode::Waiting;
    std::optional<std::string> m_refusal;
};

}  // namespace

// Locals are declared so that the request goes first when the routine is dropped: its
// callbacks are released before the gate, the handler and the file they point to.
engine::Routine HttpDownload::Start(std::string url, std::string filePath) {
    m_error.reset();
    DownloadFile file;
    if (auto failed = file.Open(filePath)) {
        m_error = std::move(failed);
        co_return;
    }
    HttpDownloadHandler handler(file.stream(), kReceiveBufferSize);
    handler.eventContentLength = eventContentLength;
    handler.eventProgress = eventProgress;
    handler.eventComplete = eventComplete;
    AnswerGate gate(handler, file, url);

    engine::WebRequestOptions options;
    options.headers.emplace_back("Range", fmt::format("bytes={}-", file.length()));
    options.onContentLength = [&gate](int64_t contentLength) { gate.OnHead(contentLength); };
    options.onData = [&gate](const uint8_t* data, size_t size) { return gate.OnData(data, size); };
    const std::shared_ptr<engine::WebRequest> request =
        engine::WebRequest::Send(url, std::move(options));
    gate.SetRequest(request.get());

    while (!request->isDone()) {
        co_await engine::NextFrame{};
    }
    m_error = gate.Finish(*request);
    if (!m_error) {
        // Last: a subscriber may drop this download.
        handler.CompleteContent();
    }
}

}  // namespace GameNet
