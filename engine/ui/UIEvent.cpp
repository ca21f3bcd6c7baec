/*
 * Holds the calls a template attaches to a UI event, sends them as messages and converts them to
 * and from JSON. Read builds each call from a target, a method name and an optional std::any
 * argument; Invoke delivers the list in order, and Write turns it back into the same form.
 * ArgumentOf and JsonOf mirror each other for bool, int, float and std::string, the argument types
 * that survive being written and read again.
 */
#include "engine/ui/UIEvent.h"

#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

std::any ArgumentOf(const TemplateReader::Json& j) {
    if (j.is_boolean()) {
        return j.get<bool>();
    }
    // Must come before is_number, which is also true for integers: 3 becomes an int, 3.5 a float.
    if (j.is_number_integer()) {
        return j.get<int>();
    }
    if (j.is_number()) {
        return j.get<float>();
    }
    if (j.is_string()) {
        return j.get<std::string>();
    }
    // Null, arrays and objects give an empty any, which Invoke takes as "no fixed argument" and
    // replaces with the event's value.
    return {};
}

TemplateWriter::Json JsonOf(const std::any& a) {
    if (const bool* b = std::any_cast<bool>(&a)) {
        return *b;
    }
    if (const int* i = std::any_cast<int>(&a)) {
        return *i;
    }
    if (const float* f = std::any_cast<float>(&a)) {
        return *f;
    }
    if (const std::string* s = std::any_cast<std::string>(&a)) {
        return *s;
    }
    // any_cast matches exact types only, so a double, say, ends here as null, and ArgumentOf reads
    // null back as no argument.
    return nullptr;
}

}  // namespace

void PersistentCallList::Add(GameObject* target, std::string method, std::any argument) {
    m_calls.push_back({target, std::move(method), std::move(argument)});
}

void PersistentCallList::RemoveAt(int index) {
    if (index >= 0 && index < count()) {
        m_calls.erase(m_calls.begin() + index);
    }
}

const PersistentCallList::Call* PersistentCallList::Get(int index) const {
    return index >= 0 && index < count() ? &m_calls[static_cast<size_t>(index)] : nullptr;
}

void PersistentCallList::Invoke(const std::any& eventValue) const {
    // Iterates over a copy, so a called method may add or remove calls on this list without
    // invalidating the loop; such changes count from the next Invoke.
    const std::vector<Call> calls = m_calls;
    for (const Call& call : calls) {
        if (GameObject* target = call.target.Get()) {
            target->SendMessage(call.method,
                                call.argument.has_value() ? call.argument : eventValue);
        }
    }
}

void PersistentCallList::Read(const TemplateReader& reader, std::string_view key) {
    if (!reader.Has(key)) {
        return;
    }
    // A missing key keeps the current calls, while a present one replaces them: a value that is
    // not an array leaves the list empty.
    m_calls.clear();
    const auto& list = reader.fields()[std::string(key)];
    if (!list.is_array()) {
        return;
    }
    for (const auto& entry : list) {
        if (!entry.is_object()) {
            continue;
        }
        const TemplateReader sub(entry, reader.paths());
        const std::string method = sub.GetString("method");
        if (method.empty()) {
            continue;
        }
        std::any argument;
        if (auto it = entry.find("argument"); it != entry.end()) {
            argument = ArgumentOf(*it);
        }
        m_calls.push_back({sub.GetObject("target"), method, std::move(argument)});
    }
}

void PersistentCallList::Write(TemplateWriter& writer, std::string_view key) const {
    if (m_calls.empty()) {
        return;
    }
    auto list = TemplateWriter::Json::array();
    for (const Call& call : m_calls) {
        auto entry = TemplateWriter::Json::object();
        TemplateWriter sub(entry, writer.paths());
        sub.SetObject("target", call.target.Get());
        sub.SetString("method", call.method);
        if (call.argument.has_value()) {
            entry["argument"] = JsonOf(call.argument);
        }
        list.push_back(std::move(entry));
    }
    writer.fields()[std::string(key)] = std::move(list);
}

}  // namespace engine
