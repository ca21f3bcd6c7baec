#include "engine/app/Trace.h"

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "engine/loop/Time.h"

namespace engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser>& File() {
    static auto* s_file = new std::unique_ptr<std::FILE, FileCloser>();
    return *s_file;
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
    File().reset(f);
    return true;
}

void Trace::Close() {
    File().reset();
}

bool Trace::enabled() {
    return File() != nullptr;
}

void Trace::Write(std::string_view event, const nlohmann::ordered_json& fields) {
    std::FILE* f = File().get();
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
