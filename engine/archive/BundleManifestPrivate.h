#pragma once

// Two read-only views of a parsed JSON tree with the same small surface, so the manifest's
// checks run unchanged over either reader's tree. Both read an object member that appears
// more than once as its last value, as the ordered JSON reader keeps it.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace engine {

class NlohmannJsonView {
public:
    using Json = nlohmann::ordered_json;

    explicit NlohmannJsonView(const Json& json) : m_json(&json) {}

    bool IsObject() const { return m_json->is_object(); }
    bool IsArray() const { return m_json->is_array(); }
    bool IsString() const { return m_json->is_string(); }
    /// Empty unless IsString().
    std::string_view String() const {
        return IsString() ? std::string_view(m_json->get_ref<const Json::string_t&>())
                          : std::string_view();
    }
    bool Has(const char* key) const { return m_json->contains(key); }
    /// The member's value; a null value when it is missing.
    NlohmannJsonView Member(const char* key) const {
        static const Json kNull;
        const auto it = m_json->find(key);
        return NlohmannJsonView(it == m_json->end() ? kNull : *it);
    }
    /// Calls f(key) for each member in order; stops at the first non-empty answer.
    template <class F>
    auto FindKey(F&& f) const -> decltype(f(std::string_view())) {
        for (const auto& item : m_json->items()) {
            if (auto answer = f(std::string_view(item.key())); !answer.empty()) {
                return answer;
            }
        }
        return {};
    }
    /// Calls f(index, element) for each element; stops at the first non-empty answer.
    template <class F>
    auto FindElement(F&& f) const -> decltype(f(size_t(), *this)) {
        for (size_t i = 0; i < m_json->size(); ++i) {
            if (auto answer = f(i, NlohmannJsonView((*m_json)[i])); !answer.empty()) {
                return answer;
            }
        }
        return {};
    }

private:
    const Json* m_json;
};

class SimdJsonView {
public:
    explicit SimdJsonView(simdjson::dom::element element) : m_element(element) {}
    /// A missing value: no type at all.
    SimdJsonView() = default;

    bool IsObject() const { return m_element && m_element->is_object(); }
    bool IsArray() const { return m_element && m_element->is_array(); }
    bool IsString() const { return m_element && m_element->is_string(); }
    std::string_view String() const {
        std::string_view text;
        if (!m_element || m_element->get_string().get(text) != simdjson::SUCCESS) {
            return {};
        }
        return text;
    }
    bool Has(const char* key) const { return Find(key).has_value(); }
    /// The member's last value; a missing value when there is none.
    SimdJsonView Member(const char* key) const {
        const std::optional<simdjson::dom::element> found = Find(key);
        return found ? SimdJsonView(*found) : SimdJsonView();
    }
    /// Calls f(key) for each member in order (a repeated key again); stops at the first
    /// non-empty answer.
    template <class F>
    auto FindKey(F&& f) const -> decltype(f(std::string_view())) {
        simdjson::dom::object object;
        if (m_element && m_element->get_object().get(object) == simdjson::SUCCESS) {
            for (const simdjson::dom::key_value_pair field : object) {
                if (auto answer = f(field.key); !answer.empty()) {
                    return answer;
                }
            }
        }
        return {};
    }
    /// Calls f(index, element) for each element; stops at the first non-empty answer.
    template <class F>
    auto FindElement(F&& f) const -> decltype(f(size_t(), *this)) {
        simdjson::dom::array array;
        if (m_element && m_element->get_array().get(array) == simdjson::SUCCESS) {
            size_t i = 0;
            for (const simdjson::dom::element element : array) {
                if (auto answer = f(i++, SimdJsonView(element)); !answer.empty()) {
                    return answer;
                }
            }
        }
        return {};
    }

private:
    std::optional<simdjson::dom::element> Find(std::string_view key) const {
        std::optional<simdjson::dom::element> found;
        simdjson::dom::object object;
        if (m_element && m_element->get_object().get(object) == simdjson::SUCCESS) {
            for (const simdjson::dom::key_value_pair field : object) {
                if (field.key == key) {
                    found = field.value;
                }
            }
        }
        return found;
    }

    std::optional<simdjson::dom::element> m_element;
};

}  // namespace engine
