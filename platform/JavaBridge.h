#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

/// What a static Java method gives back.
enum class JavaResultType { Void, Float, Text };

/// One call of a static method of a named Java class, with its one JSON text argument
/// (none for the methods that take none).
struct JavaCall {
    std::string className;
    std::string method;
    std::optional<std::string> argument;
    JavaResultType resultType = JavaResultType::Void;
};

/// The answer of a call: its result, or the error the Java side raised.
struct JavaResult {
    std::optional<std::string> error;
    float number = 0.0f;
    std::string text;
};

/// The phone's Java layer as the host reaches it: static calls on named classes, answered
/// at once, and messages to named scene objects, delivered when the host polls. The client
/// has at most one (none on a desktop, where the SDK answers with its defaults). Main thread.
class JavaBridge {
public:
    /// A message from the native side: the scene object, the method, one text argument.
    using Deliver = std::function<void(const std::string& object, const std::string& method,
                                       const std::string& text)>;

    virtual ~JavaBridge() = default;

    virtual JavaResult CallStatic(const JavaCall& call) = 0;
    /// Hands the messages that are due to deliver, in the order they were sent.
    virtual void Poll(const Deliver& deliver) = 0;

    /// The running client's bridge; nullptr when it has none.
    static JavaBridge* current();
    static void Set(std::unique_ptr<JavaBridge> bridge);

    /// Delivers one message as the engine does: to the scene object of that name, by method
    /// name, with the text. Traced; a missing object is a warning.
    static void SendMessage(const std::string& object, const std::string& method,
                            const std::string& text);
};
