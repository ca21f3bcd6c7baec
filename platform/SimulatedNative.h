#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/JavaBridge.h"
#include "platform/LocationService.h"

/// The phone's native side, simulated from a file that says how each Java method answers:
/// its result or error, and the messages it sends back later, after frames or seconds
/// (docs/native.md). Methods the file does not name answer 0 or an empty text and send
/// nothing. Main thread.
class SimulatedNative : public JavaBridge {
public:
    /// nullptr, with the reason in *error, when the file cannot be read or says nothing
    /// this class understands.
    static std::unique_ptr<SimulatedNative> Load(const std::string& path, std::string* error);
    /// Image files the messages name are found in baseFolder (the file's own folder).
    static std::unique_ptr<SimulatedNative> Parse(std::string_view text, std::string* error,
                                                  const std::string& baseFolder = ".");
    /// Loads the file and makes it the running client's native side (and its location
    /// service when the file describes one); false, with the reason in *error, when it
    /// cannot be loaded.
    static bool Install(const std::string& path, std::string* error);

    /// The location service the file describes; nullptr when it describes none (or once
    /// taken).
    std::unique_ptr<LocationService> TakeLocation();

    JavaResult CallStatic(const JavaCall& call) override;
    void Poll(const Deliver& deliver) override;

private:
    struct Message {
        std::string object = "SDK";
        std::string method = "OnSDK";
        nlohmann::ordered_json json;
        /// An image file to hand over as a fresh copy whose path is the text.
        std::string image;
        int frames = 1;
        double seconds = 0.0;
    };
    struct Answer {
        std::optional<std::string> error;
        nlohmann::ordered_json result;
        std::vector<Message> messages;
    };
    struct Script {
        std::vector<Answer> answers;
        size_t calls = 0;
    };
    struct Pending {
        std::string object;
        std::string method;
        std::string text;
        int dueFrame = 0;
        double dueTime = 0.0;
    };

    bool ReadMessage(const nlohmann::ordered_json& in, Message* out, std::string* error) const;
    bool ReadAnswer(const nlohmann::ordered_json& in, Answer* out, std::string* error) const;
    std::string CopyImage(const std::string& image);
    void Schedule(const Message& message, const nlohmann::ordered_json& argument);

    std::map<std::string, Script, std::less<>> m_calls;
    std::vector<Message> m_startMessages;
    bool m_started = false;
    std::vector<Pending> m_pending;
    std::string m_baseFolder;
    int m_imageCopies = 0;
    std::unique_ptr<LocationService> m_location;
};
