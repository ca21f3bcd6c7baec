#pragma once

#include <any>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"

namespace engine {

class TemplateReader;
class TemplateWriter;

/// Listeners that come with a template: a method by name on a target object, called by
/// message (GameObject::SendMessage, so only active targets receive it). The argument is
/// the template's fixed one (bool, number or string) or, without one, the event's first
/// value (none for events without values).
///
/// Template form: "<event>": [{"target": {"$ref": "Window/Panel"}, "method": "OnOK",
/// "argument": 3}, ...].
class PersistentCallList {
public:
    struct Call {
        Handle<GameObject> target;
        std::string method;
        std::any argument;
    };

    void Add(GameObject* target, std::string method, std::any argument = {});
    void RemoveAt(int index);
    int count() const { return static_cast<int>(m_calls.size()); }
    /// nullptr outside 0..count()-1.
    const Call* Get(int index) const;
    void Invoke(const std::any& eventValue) const;

    void Read(const TemplateReader& reader, std::string_view key);
    void Write(TemplateWriter& writer, std::string_view key) const;

private:
    std::vector<Call> m_calls;
};

/// A control's event: template listeners (persistent calls, copied with the template) and
/// run-time listeners (added by code and scripts), kept apart. Invoking calls the
/// template listeners, then the run-time ones, each in the order added; a listener that
/// throws is logged ("UIEvent listener: <message>") and the rest still run.
/// RemoveAllListeners removes the run-time listeners only.
template <typename... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    /// An id for RemoveListener (never 0).
    int AddListener(Listener listener) {
        if (!listener) {
            return 0;
        }
        m_listeners.push_back({++m_lastId, std::move(listener)});
        return m_lastId;
    }
    bool RemoveListener(int id) {
        return std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; }) != 0;
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

    int GetPersistentEventCount() const { return m_persistent.count(); }
    void AddPersistentListener(GameObject* target, std::string method, std::any argument = {}) {
        m_persistent.Add(target, std::move(method), std::move(argument));
    }
    void RemovePersistentListener(int index) { m_persistent.RemoveAt(index); }
    const PersistentCallList& persistentCalls() const { return m_persistent; }

    void Invoke(Args... args) const {
        if constexpr (sizeof...(Args) > 0) {
            m_persistent.Invoke(std::any(FirstOf(args...)));
        } else {
            m_persistent.Invoke(std::any());
        }
        // A copy: listeners may add or remove listeners.
        const auto listeners = m_listeners;
        for (const auto& entry : listeners) {
            try {
                entry.second(args...);
            } catch (const std::exception& e) {
                Log::Write(LogType::Exception, fmt::format("UIEvent listener: {}", e.what()));
            }
        }
    }

    void Read(const TemplateReader& reader, std::string_view key) {
        m_persistent.Read(reader, key);
    }
    void Write(TemplateWriter& writer, std::string_view key) const {
        m_persistent.Write(writer, key);
    }

private:
    template <typename First, typename... Rest>
    static First FirstOf(First first, Rest...) {
        return first;
    }

    PersistentCallList m_persistent;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_lastId = 0;
};

}  // namespace engine
