#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

/// A multicast callback, the host's delegate type. Each entry is a function and an optional
/// target that names where it came from (a script function's wrapper), so an entry can be
/// found and removed again by its target. Invoking calls every entry in order and returns
/// the last result (a default value when empty). Copies share nothing: a delegate is a value.
template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Signature = R(Args...);
    using Result = R;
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
    /// Any callable, so a lambda converts to a delegate as it does to a std::function.
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Delegate> &&
             !std::same_as<std::remove_cvref_t<F>, Function> &&
             std::is_constructible_v<Function, F>)
        Delegate(F&& function, std::shared_ptr<void> target = nullptr)  // NOLINT
        : Delegate(Function(std::forward<F>(function)), std::move(target)) {}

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
    /// Removes the last run of entries whose targets are other's, in order (a multicast
    /// delegate taken out of the one it was added to). Functions cannot be compared, so
    /// entries without a target never match. false when no such run exists.
    bool Remove(const Delegate& other) {
        const size_t n = other.m_entries.size();
        if (n == 0 || n > m_entries.size()) {
            return false;
        }
        for (size_t start = m_entries.size() - n + 1; start-- > 0;) {
            bool same = true;
            for (size_t i = 0; i < n && same; ++i) {
                const void* target = other.m_entries[i].target.get();
                same = target != nullptr && m_entries[start + i].target.get() == target;
            }
            if (same) {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(start),
                                m_entries.begin() + static_cast<std::ptrdiff_t>(start + n));
                return true;
            }
        }
        return false;
    }
    void Clear() { m_entries.clear(); }

    /// Calls every entry in order; an entry may change this delegate meanwhile, so what is
    /// called is a copy (a single entry is copied without allocating a list).
    R operator()(Args... args) const {
        if (m_entries.size() == 1) {
            const Entry entry = m_entries.front();
            return entry.function(args...);
        }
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

}  // namespace engine
