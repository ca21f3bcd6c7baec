/*
 * Plays the Java side of the client from a JSON file. Parse checks the file in full before it
 * hands out an object, and Install gives the location part to the location service and the rest to
 * the bridge. CallStatic picks the method's next answer and queues its messages in m_pending; Poll
 * delivers those whose frame and time have both come. A call only queues and does not deliver, so
 * the caller has its result before the messages of that call arrive, and nothing arrives unless
 * Poll is called regularly.
 */
#include "platform/SimulatedNative.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"

#include "platform/SimulatedLocation.h"

namespace {

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// Refuses a misspelt field by name instead of ignoring it, so a mistake in the file shows up when
// it is loaded.
bool OnlyKeys(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> keys,
              std::string_view what, std::string* error) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            return Fail(error, fmt::format("{}: unknown field \"{}\"", what, key));
        }
    }
    return true;
}

// "$argument.KEY" strings in an answer take the call argument's field KEY (null when the
// argument has none), so an answer can name the order or role it answers.
nlohmann::ordered_json Substitute(const nlohmann::ordered_json& value,
                                  const nlohmann::ordered_json& argument) {
    static constexpr std::string_view kPrefix = "$argument.";
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The prefix must open the string, and the whole string is replaced by the field with its
        // JSON type. With the argument {"id": 7}, "$argument.id" becomes the number 7, while "no
        // $argument.id" stays as it is.
        if (text.rfind(kPrefix, 0) == 0) {
            const std::string key = text.substr(kPrefix.size());
            return argument.is_object() && argument.contains(key) ? argument[key]
                                                                  : nlohmann::ordered_json();
        }
        return value;
    }
    if (value.is_structured()) {
        // Works on a copy, so the script keeps its placeholders for the next call that uses the
        // same answer.
        nlohmann::ordered_json out = value;
        for (auto& item : out) {
            item = Substitute(item, argument);
        }
        return out;
    }
    return value;
}

}  // namespace

std::unique_ptr<SimulatedNative> SimulatedNative::Load(const std::string& path,
                                                       std::string* error) {
    std::string why;
    const std::optional<std::string> text = engine::ReadFileText(path, &why);
    if (!text) {
        Fail(error, why);
        return nullptr;
    }
    // The file's own folder goes along as the base for image names. The reason is collected in a
    // local text, so the path can be put in front of it even when the caller passes no error.
    auto native = Parse(*text, &why, std::filesystem::path(path).parent_path().string());
    if (!native) {
        Fail(error, fmt::format("{}: {}", path, why));
    }
    return native;
}

bool SimulatedNative::Install(const std::string& path, std::string* error) {
    std::unique_ptr<SimulatedNative> native = Load(path, error);
    if (!native) {
        return false;
    }
    // The location must be taken out before native is moved into the bridge. A file without a
    // location leaves the current location service in place.
    if (std::unique_ptr<LocationService> location = native->TakeLocation()) {
        LocationService::Set(std::move(location));
    }
    JavaBridge::Set(std::move(native));
    return true;
}

// Ownership passes to the caller, so a second call gives nullptr.
std::unique_ptr<LocationService> SimulatedNative::TakeLocation() {
    return std::move(m_location);
}

bool SimulatedNative::ReadMessage(const nlohmann::ordered_json& in, Message* out,
                                  std::string* error) const {
    if (!in.is_object()) {
        return Fail(error, "a message must be an object");
    }
    if (!OnlyKeys(in, {"object", "method", "json", "image", "frames", "seconds"}, "message",
                  error)) {
        return false;
    }
    if (in.contains("object")) {
        if (!in["object"].is_string()) {
            return Fail(error, "message: \"object\" must be a text");
        }
        out->object = in["object"];
    }
    if (in.contains("method")) {
        if (!in["method"].is_string()) {
            return Fail(error, "message: \"method\" must be a text");
        }
        out->method = in["method"];
    }
    // Any JSON value is accepted here. Without the field the message carries an empty object and
    // is sent as the text {}.
    out->json = in.value("json", nlohmann::ordered_json::object());
    if (in.contains("image")) {
        if (!in["image"].is_string() || in["image"].get<std::string>().empty()) {
            return Fail(error, "message: \"image\" must be a file name");
        }
        // The text of an image message is the path of the copied file, which leaves no place for a
        // JSON text.
        if (in.contains("json")) {
            return Fail(error, "message: \"image\" and \"json\" exclude each other");
        }
        // A relative name is taken from the base folder; an absolute one replaces that folder, as
        // the path operator / does.
        out->image =
            (std::filesystem::path(m_baseFolder) / in["image"].get<std::string>()).string();
    }
    if (in.contains("frames")) {
        // The upper limit keeps the value within an int for the conversion below and leaves room
        // for the current frame count that Schedule adds to it.
        if (!in["frames"].is_number_integer() || in["frames"].get<int64_t>() < 0 ||
            in["frames"].get<int64_t>() > 1000000000) {
            return Fail(error, "message: \"frames\" must be a whole number, 0 or more");
        }
        out->frames = in["frames"].get<int>();
    }
    if (in.contains("seconds")) {
        if (!in["seconds"].is_number() || !(in["seconds"].get<double>() >= 0.0)) {
            return Fail(error, "message: \"seconds\" must be a number, 0 or more");
        }
        out->seconds = in["seconds"];
    }
    return true;
}

bool SimulatedNative::ReadAnswer(const nlohmann::ordered_json& in, Answer* out,
                                 std::string* error) const {
    if (!in.is_object()) {
        return Fail(error, "an answer must be an object");
    }
    if (!OnlyKeys(in, {"result", "error", "messages"}, "answer", error)) {
        return false;
    }
    if (in.contains("error")) {
        if (!in["error"].is_string()) {
            return Fail(error, "answer: \"error\" must be a text");
        }
        out->error = in["error"].get<std::string>();
    }
    if (in.contains("result")) {
        if (!in["result"].is_number() && !in["result"].is_string()) {
            return Fail(error, "answer: \"result\" must be a number or a text");
        }
        out->result = in["result"];
    }
    if (in.contains("messages")) {
        if (!in["messages"].is_array()) {
            return Fail(error, "answer: \"messages\" must be a list");
        }
        for (const nlohmann::ordered_json& item : in["messages"]) {
            Message message;
            if (!ReadMessage(item, &message, error)) {
                return false;
            }
            out->messages.push_back(std::move(message));
        }
    }
    return true;
}

std::unique_ptr<SimulatedNative> SimulatedNative::Parse(std::string_view text, std::string* error,
                                                        const std::string& baseFolder) {
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(error, "not a JSON object");
        return nullptr;
    }
    if (!OnlyKeys(doc, {"calls", "messages", "location"}, "file", error)) {
        return nullptr;
    }
    auto native = std::make_unique<SimulatedNative>();
    // Set before any message is read, because ReadMessage resolves image names against it.
    native->m_baseFolder = baseFolder;
    if (doc.contains("location")) {
        native->m_location = SimulatedLocation::Parse(doc["location"], error);
        if (!native->m_location) {
            return nullptr;
        }
    }
    const nlohmann::ordered_json calls = doc.value("calls", nlohmann::ordered_json::object());
    if (!calls.is_object()) {
        Fail(error, "\"calls\" must be an object");
        return nullptr;
    }
    for (const auto& [method, value] : calls.items()) {
        Script script;
        // A single answer may stand without a list; wrapping it lets one loop read both forms.
        const nlohmann::ordered_json list =
            value.is_array() ? value : nlohmann::ordered_json::array({value});
        // CallStatic uses answers.size() - 1 as its last index, which would wrap to a huge number
        // for an empty list.
        if (list.empty()) {
            Fail(error, fmt::format("{}: no answers", method));
            return nullptr;
        }
        for (const nlohmann::ordered_json& item : list) {
            Answer answer;
            if (!native->ReadAnswer(item, &answer, error)) {
                // The new text is built from *error before Fail assigns it, so the same string can
                // be source and target. The method's name ends up in front of the reason.
                Fail(error, fmt::format("{}: {}", method, error != nullptr ? *error : ""));
                return nullptr;
            }
            script.answers.push_back(std::move(answer));
        }
        native->m_calls.emplace(method, std::move(script));
    }
    const nlohmann::ordered_json messages = doc.value("messages", nlohmann::ordered_json::array());
    if (!messages.is_array()) {
        Fail(error, "\"messages\" must be a list");
        return nullptr;
    }
    for (const nlohmann::ordered_json& item : messages) {
        Message message;
        if (!native->ReadMessage(item, &message, error)) {
            return nullptr;
        }
        native->m_startMessages.push_back(std::move(message));
    }
    return native;
}

void SimulatedNative::Schedule(const Message& message, const nlohmann::ordered_json& argument) {
    const nlohmann::ordered_json json = Substitute(message.json, argument);
    Pending pending;
    pending.object = message.object;
    pending.method = message.method;
    // An image sends the path of its copy, and a JSON string goes out bare, without quotes. Other
    // values are sent as JSON text, so a null from a missing argument field arrives as the word
    // null.
    pending.text = !message.image.empty() ? CopyImage(message.image)
                   : json.is_string()     ? json.get<std::string>()
                                          : json.dump();
    // Both delays count from now. Queued at frame 100 with 3 frames and 0.5 seconds, a message
    // waits for frame 103 and for half a second of game time, whichever comes later.
    pending.dueFrame = engine::Time::frameCount() + message.frames;
    pending.dueTime = engine::Time::timeAsDouble() + message.seconds;
    m_pending.push_back(std::move(pending));
}

// The phone's camera and gallery hand over a file of their own, which the host may remove:
// a fresh copy keeps the named file. A copy that fails names the file as it would be, so the
// host finds it missing.
std::string SimulatedNative::CopyImage(const std::string& image) {
    const std::filesystem::path folder =
        std::filesystem::path(engine::Application::temporaryCachePath()) / "native";
    // The running number keeps copies of the same picture apart: after a count of 4, photo.jpg
    // becomes 5_photo.jpg and then 6_photo.jpg.
    const std::filesystem::path copy =
        folder /
        fmt::format("{}_{}", ++m_imageCopies, std::filesystem::path(image).filename().string());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Only this call's outcome is checked: copy_file sets ec anew, and it fails as well when the
    // folder could not be made.
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        engine::Log::Warning("Simulated native side: cannot copy the image {}: {}", image,
                             ec.message());
    }
    return copy.string();
}

JavaResult SimulatedNative::CallStatic(const JavaCall& call) {
    JavaResult result;
    auto it = m_calls.find(call.method);
    if (it == m_calls.end()) {
        return result;
    }
    Script& script = it->second;
    // The answers in turn; the last one answers every later call.
    const Answer& answer = script.answers[std::min(script.calls, script.answers.size() - 1)];
    // Counted before the error check, so an answer that fails uses up its turn too. With two
    // answers, calls one to four get indices 0, 1, 1, 1.
    ++script.calls;
    // An error wins over the rest of the answer: its result is not returned and its messages are
    // not queued.
    if (answer.error) {
        result.error = answer.error;
        return result;
    }
    if (answer.result.is_number()) {
        // A double beyond the float range cannot be converted with a defined result, so 1e300 is
        // held at the largest float. The text below keeps the unclamped number.
        const double number = answer.result.get<double>();
        const double limit = std::numeric_limits<float>::max();
        result.number = static_cast<float>(std::clamp(number, -limit, limit));
        result.text = answer.result.dump();
    } else if (answer.result.is_string()) {
        result.text = answer.result.get<std::string>();
    }
    // An argument that is not valid JSON parses to a discarded value instead of throwing; its
    // placeholders then become null, as they do when there is no argument.
    const nlohmann::ordered_json argument =
        call.argument ? nlohmann::ordered_json::parse(*call.argument, nullptr, false)
                      : nlohmann::ordered_json();
    for (const Message& message : answer.messages) {
        Schedule(message, argument);
    }
    return result;
}

void SimulatedNative::Poll(const Deliver& deliver) {
    // The start messages are queued at the first Poll, so their delays count from then and not
    // from loading. No call stands behind them, so their placeholders become null.
    if (!m_started) {
        m_started = true;
        for (const Message& message : m_startMessages) {
            Schedule(message, nlohmann::ordered_json());
        }
    }
    // Take the due ones out first: a delivery may call again and schedule more.
    std::vector<Pending> due;
    const int frame = engine::Time::frameCount();
    const double now = engine::Time::timeAsDouble();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (frame >= it->dueFrame && now >= it->dueTime) {
            due.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Delivery follows the order of queueing, not of due times. What a delivery queues stays in
    // m_pending until the next Poll, even when it is due at once, so messages that trigger each
    // other cannot keep this loop going.
    for (const Pending& pending : due) {
        deliver(pending.object, pending.method, pending.text);
    }
}
