/*
 * Writes engine log entries to one text file per local hour and prunes files past the keeping
 * time. Initializer picks the first file and registers WriteEntry as a log listener; from then on
 * an entry that passes the checks is masked, appended to the current hour's file and handed to the
 * callback. The path, level, listener id and re-entry flag live in DebugToolState, so
 * ReadCurrentLog reads whichever file was chosen last.
 */
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/log/Log.h"

#include "platform/DebugTool.h"
#include "platform/DebugToolState.h"
#include "platform/SecretMask.h"

namespace {

using Clock = std::chrono::system_clock;
namespace fs = std::filesystem;

Clock::time_point Now(const DebugToolState& state) {
    return state.clock ? state.clock() : Clock::now();
}

// Uses local time in the form HourOfName parses; the two must change together, or old files are no
// longer recognised for removal.
std::string HourName(Clock::time_point when) {
    const std::time_t t = Clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char name[32];
    std::strftime(name, sizeof(name), "%Y-%m-%d-%H.txt", &local);
    return name;
}

fs::path LogFolder() {
    return fs::path(engine::Application::persistentDataPath() + "/Logs/");
}

// The hour a log file's name says, or nullopt for any other file (which stays).
std::optional<Clock::time_point> HourOfName(const std::string& name) {
    static const std::regex kName(R"((\d{4})-(\d{2})-(\d{2})-(\d{2})\.txt)");
    std::smatch match;
    if (!std::regex_match(name, match, kName)) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = std::stoi(match[1]) - 1900;
    local.tm_mon = std::stoi(match[2]) - 1;
    local.tm_mday = std::stoi(match[3]);
    local.tm_hour = std::stoi(match[4]);
    // Lets mktime decide whether daylight saving time applied at that hour, as the name does not
    // record it.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return Clock::from_time_t(t);
}

void RemoveOldLogs(const DebugToolState& state, Clock::time_point now) {
    std::error_code ec;
    const auto keep = std::chrono::hours(state.logKeepHours);
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(LogFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        const std::optional<Clock::time_point> hour = HourOfName(name);
        // Keeps foreign files, the file in use and hours within the limit. With 72 hours kept and
        // the time at 10:30, the file named for 10 o'clock three days earlier is 72.5 hours old
        // and goes, while the one for 11 o'clock is 71.5 and stays.
        if (!hour || entry.path().string() == state.s_logWritePath || now - *hour <= keep) {
            continue;
        }
        std::error_code removeError;
        if (!fs::remove(entry.path(), removeError)) {
            engine::Log::Warning("Cannot remove the old log {}: {}", name, removeError.message());
        }
    }
}

// A new hour starts a new file; the files past keeping go then.
void FollowTheHour(DebugToolState& state) {
    const Clock::time_point now = Now(state);
    const std::string path = (LogFolder() / HourName(now)).string();
    if (path == state.s_logWritePath) {
        return;
    }
    // The path is stored before the clean-up, because RemoveOldLogs skips the file in use by
    // comparing with it.
    state.s_logWritePath = path;
    std::error_code ec;
    fs::create_directories(LogFolder(), ec);
    RemoveOldLogs(state, now);
}

bool Append(const std::string& path, const std::string& message, const std::string& stackTrace) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        return false;
    }
    const std::string entry = message + "\n" + stackTrace + "\n";
    const bool written =
        std::fwrite(entry.data(), 1, entry.size(), file) == entry.size() && std::fflush(file) == 0;
    // fclose comes first so that the file is closed even after a failed write, and its own failure
    // counts too.
    return std::fclose(file) == 0 && written;
}

void WriteEntry(const std::string& message, const std::string& stackTrace, engine::LogType type) {
    DebugToolState* found = engine::StateStore::Current().Find<DebugToolState>();
    // A set writing flag means this entry was logged while another was being written, for instance
    // by the callback or by a clean-up warning; dropping it prevents endless recursion.
    if (found == nullptr || found->listener == 0 || found->writing) {
        return;
    }
    DebugToolState& state = *found;
    // An entry is kept when its type's number is at most the level; exceptions skip the
    // comparison.
    if (type != engine::LogType::Exception && static_cast<int>(type) > state.s_logWriteLevel) {
        return;
    }
    state.writing = true;
    FollowTheHour(state);
    const std::string maskedMessage = MaskSecrets(message);
    const std::string maskedStack = MaskSecrets(stackTrace);
    if (!Append(state.s_logWritePath, maskedMessage, maskedStack)) {
        // The file cannot be written: file logging ends for this run.
        engine::Log::RemoveListener(state.listener);
        state.listener = 0;
        state.writing = false;
        return;
    }
    // A copy: the callback may set another one.
    const DebugTool::LogWritedCallback callback = state.logWritedCallback;
    if (callback) {
        callback(maskedMessage, maskedStack, type);
    }
    state.writing = false;
}

}  // namespace

void DebugTool::Initializer(int32_t logWriteLevel) {
    DebugToolState& state = DebugToolState::Current();
    if (state.s_initialized) {
        engine::Log::Warning("Debug tool already initialized");
        return;
    }
    state.s_initialized = true;
    state.s_logWriteLevel = logWriteLevel;
    // The file is chosen before the listener is added, so clean-up warnings from this call do not
    // reach WriteEntry.
    FollowTheHour(state);
    state.listener = engine::Log::AddListener(&WriteEntry);
}

std::string DebugTool::ReadCurrentLog(int32_t maxLength) {
    const std::string& path = DebugToolState::Current().s_logWritePath;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        return {};
    }
    std::string error;
    const std::optional<std::string> text = engine::ReadFileText(path, &error);
    if (!text) {
        return error;
    }
    const size_t n = text->size();
    if (maxLength > 0 && static_cast<size_t>(maxLength) < n) {
        // Searches backwards from the cut, so the tail is not shorter than asked. With 100 bytes,
        // a limit of 30 and the nearest newline at 64, the search starts at 70 and 36 bytes come
        // back, beginning with that newline. With no newline before the cut, the whole text is
        // returned.
        const size_t at = text->rfind('\n', n - static_cast<size_t>(maxLength));
        if (at != std::string::npos) {
            return text->substr(at);
        }
    }
    return *text;
}

const std::string& DebugTool::logWritePath() {
    return DebugToolState::Current().s_logWritePath;
}

DebugTool::LogWritedCallback& DebugTool::logWritedCallback() {
    return DebugToolState::Current().logWritedCallback;
}

int32_t& DebugTool::logKeepHours() {
    return DebugToolState::Current().logKeepHours;
}

void DebugTool::SetClock(std::function<Clock::time_point()> clock) {
    DebugToolState::Current().clock = std::move(clock);
}
