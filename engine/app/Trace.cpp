/*
 * Writes events as JSON lines to a file that belongs to the current runtime's StateStore. Open
 * puts the file there, the other methods look it up afresh on each call, and without one Write
 * does nothing. Close and a later Open both drop the old handle through its owning pointer.
 */
#include "engine/app/Trace.h"

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"

namespace engine {

namespace {

// unique_ptr skips this call for a null pointer, which fclose must not be given.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The client's trace file, closed with its runtime.
struct TraceFile {
    std::unique_ptr<std::FILE, FileCloser> file;
};

std::FILE* File() {
    const TraceFile* trace = StateStore::Current().Find<TraceFile>();
    return trace != nullptr ? trace->file.get() : nullptr;
}

}  // namespace

bool Trace::Open(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        if (error != nullptr) {
            *error = fmt::format("cannot write the trace {}", path);
        }
        return false;
    }
    // Reached only once fopen has succeeded, so a failed Open leaves an earlier trace running.
    StateStore::Current().Get<TraceFile>().file.reset(f);
    return true;
}

void Trace::Close() {
    if (TraceFile* trace = StateStore::Current().Find<TraceFile>()) {
        trace->file.reset();
    }
}

bool Trace::enabled() {
    return File() != nullptr;
}

void Trace::Write(std::string_view event, const nlohmann::ordered_json& fields) {
    std::FILE* f = File();
    if (f == nullptr) {
        return;
    }
    nlohmann::ordered_json line;
    line["frame"] = Time::frameCount();
    line["time"] = Time::timeAsDouble();
    line["realtime"] = Time::realtimeSinceStartupAsDouble();
    line["event"] = event;
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            // A field named like a common key, say "time", replaces that value and keeps its place
            // in the line.
            line[key] = value;
        }
    }
    // One line per event, flushed: a run that dies still leaves what happened before.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

}  // namespace engine
