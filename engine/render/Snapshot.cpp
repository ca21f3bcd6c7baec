/*
 * Collects requests for pictures of the screen during a frame and serves them together at its end.
 * Configure must succeed first; it prepares the font, the folder and the screen size, then
 * switches the shared SnapshotState on. Take only queues a request and returns its future path,
 * while OnFrameEnd adds the periodic request when one is due, renders once and writes the same
 * image to each queued path. Files that were written are remembered and reported to the trace.
 */
#include "engine/render/Snapshot.h"

#include <filesystem>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Font.h"

namespace engine {
namespace {

struct Request {
    std::string path;
    std::string label;
    const char* reason;
};

struct SnapshotState {
    Snapshot::Settings settings;
    bool enabled = false;
    bool started = false;
    double nextTime = 0.0;
    std::vector<Request> requests;
    std::vector<std::string> written;
};

SnapshotState& Snapshots() {
    return StateStore::Current().Get<SnapshotState>();
}

// Works byte by byte, so a letter outside ASCII becomes one '_' per byte of its encoding. The
// result is plain ASCII, which lets the cut at 64 fall anywhere without splitting a character.
std::string CleanLabel(const std::string& label) {
    std::string out;
    for (const char c : label) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        out.push_back(keep ? c : '_');
    }
    return out.substr(0, 64);
}

std::string PathFor(const SnapshotState& state, const std::string& label) {
    // Zero padding makes names sort in frame order: frame 42 at 12.5 seconds gives
    // "frame-000042-t00012.500".
    std::string name = fmt::format("frame-{:06d}-t{:09.3f}", Time::frameCount(), Time::time());
    if (!label.empty()) {
        name += '-';
        name += CleanLabel(label);
    }
    std::string path = (std::filesystem::path(state.settings.folder) / (name + ".png")).string();
    // Two asks with one label in one frame get a file each.
    int copy = 2;
    const auto taken = [&](const std::string& p) {
        for (const Request& r : state.requests) {
            if (r.path == p) {
                return true;
            }
        }
        return false;
    };
    // Only requests still in the queue are compared. The first clash gets "-2" before the
    // extension, the next "-3", each built from the unchanged name so that suffixes do not pile
    // up.
    while (taken(path)) {
        path =
            (std::filesystem::path(state.settings.folder) / fmt::format("{}-{}.png", name, copy++))
                .string();
    }
    return path;
}

}  // namespace

bool Snapshot::Configure(const Settings& settings, std::string* error) {
    // The steps that can fail come before the state is touched, so a failed call leaves earlier
    // settings and the enabled flag as they were.
    if (!Font::usesSystemFont() && !Font::UseSystemFont(error)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(settings.folder, ec);
    if (ec || !std::filesystem::is_directory(settings.folder, ec)) {
        if (error != nullptr) {
            *error = fmt::format("cannot make the snapshot folder {}: {}", settings.folder,
                                 ec ? ec.message() : std::string("not a folder"));
        }
        return false;
    }
    if (settings.width > 0 && settings.height > 0) {
        Screen::SetResolution(settings.width, settings.height);
    }
    SnapshotState& state = Snapshots();
    state.settings = settings;
    state.enabled = true;
    // Makes the next OnFrameEnd take a periodic snapshot at once and restart the schedule from
    // that moment, whatever nextTime still holds.
    state.started = false;
    return true;
}

bool Snapshot::enabled() {
    const auto* state = StateStore::Current().Find<SnapshotState>();
    return state != nullptr && state->enabled;
}

const std::string& Snapshot::folder() {
    return Snapshots().settings.folder;
}

std::string Snapshot::Take(const std::string& label) {
    SnapshotState& state = Snapshots();
    if (!state.enabled) {
        Log::Warning("Snapshot.Take: snapshots are off (no snapshot folder)");
        return {};
    }
    Request request{PathFor(state, label), label, "asked"};
    state.requests.push_back(request);
    return request.path;
}

void Snapshot::OnFrameEnd() {
    auto* state = StateStore::Current().Find<SnapshotState>();
    if (state == nullptr || !state->enabled) {
        return;
    }
    const double now = Time::time();
    // The small tolerance keeps rounding in the summed times from pushing a snapshot that is due
    // now to the next frame.
    if (state->settings.every > 0.0 && (!state->started || now + 1e-9 >= state->nextTime)) {
        state->requests.push_back({PathFor(*state, {}), {}, "every"});
        // Stepping from the planned time rather than from now stops drift. With every = 0.5 and a
        // first frame at 0.02 the next is due at 0.52; if that frame only ends at 0.53, the one
        // after is still due at 1.02. If it ends at 2.0 instead, 1.02 has passed already and the
        // schedule restarts at 2.5.
        state->nextTime = (state->started ? state->nextTime : now) + state->settings.every;
        // A long frame does not make a burst of snapshots to catch up.
        if (state->nextTime <= now) {
            state->nextTime = now + state->settings.every;
        }
    }
    state->started = true;
    if (state->requests.empty()) {
        return;
    }
    const auto screen = SceneRenderer::ScreenTexture();
    SceneRenderer::RenderScreen(*screen);
    const std::vector<uint8_t> png = PngFile::Encode(*screen);
    std::vector<Request> requests = std::move(state->requests);
    // A moved-from vector has no specified content, so it is emptied explicitly before new
    // requests arrive.
    state->requests.clear();
    for (const Request& r : requests) {
        std::string error;
        if (!WriteFileAtomic(r.path, png, &error)) {
            Log::Error("Snapshot: cannot write {}: {}", r.path, error);
            // One failed write does not stop the others; the failed path is dropped, not retried,
            // and stays out of written().
            continue;
        }
        state->written.push_back(r.path);
        nlohmann::ordered_json fields{{"file", r.path},
                                      {"width", screen->width()},
                                      {"height", screen->height()},
                                      {"reason", r.reason}};
        if (!r.label.empty()) {
            fields["label"] = r.label;
        }
        Trace::Write("snapshot", fields);
    }
}

const std::vector<std::string>& Snapshot::written() {
    return Snapshots().written;
}

}  // namespace engine
