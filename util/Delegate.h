#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/// A multicast callback, the host's delegate type. Each entry is a function and an optional
/// target that names where it came from (a script function's wrapper), so an entry can be
/// found and removed again by its target. Invoking calls every entry in order and returns
/// the last result (a default value when empty). Copies share nothing: a delegate is a value.
template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    struct Entry {
        Function function;
        std::shared_ptr<void> target;  ///< identity of the entry's source; may be null
    };

    Delegate() = default;
    Delegate(Function function, std::shared_ptr<void> target = nullptr) {  // NOLINT
        if (function) {
            m_entries.push_back({std::move(function), std::move(target)});
        }
    }

    bool empty() const { return m_entries.empty(); }
    explicit operator bool() const { return !empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    void Add(const Delegate& other) {
        m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    }
    Delegate& operator+=(const Delegate& other) {
        Add(other);
        return *this;
    }
    /// Removes the first entry whose target is target; false when none has it.
    bool RemoveTarget(const void* target) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->target.get() == target) {
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }
    void Clear() { m_entries.clear(); }

    /// Calls every entry in order; an entry may change this delegate meanwhile, so the list
    /// is copied first.
    R operator()(Args... args) const {
        if constexpr (std::is_void_v<R>) {
            const std::vector<Entry> entries = m_entries;
            for (const Entry& entry : entries) {
                entry.function(args...);
            }
        } else {
            R result{};
            const std::vector<Entry> entries = m_entries;
            for (const Entry& entry : entries) {
                result = entry.function(args...);
            }
            return result;
        }
    }

private:
    std::vector<Entry> m_entries;
};
