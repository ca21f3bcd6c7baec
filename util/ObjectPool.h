#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"

/// Whether a pooled value still exists: a handle to a destroyed object does not; any other
/// value always does. Overload for other handle-like types.
template <typename T>
bool ObjectPoolAlive(const engine::Handle<T>& handle) {
    return handle.Get() != nullptr;
}
template <typename T>
bool ObjectPoolAlive(const T&) {
    return true;
}

/// A pool of reusable objects with a capacity and three optional actions: make a new
/// object, reset one taken back out, and a pooled action told whether a returned object
/// was kept (true) or refused because the pool was full (false: the caller's action is
/// expected to destroy it). Main thread.
template <typename T>
class ObjectPool {
public:
    using NewAction = std::function<T()>;
    using ResetAction = std::function<void(T&)>;
    using PoolAction = std::function<void(T&, bool kept)>;

    explicit ObjectPool(int maxCount, NewAction onNew = {}, ResetAction onReset = {},
                        PoolAction onPool = {})
        : m_maxCount(maxCount),
          m_new(std::move(onNew)),
          m_reset(std::move(onReset)),
          m_pool(std::move(onPool)) {}
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    /// The most recently returned object that still exists (those that do not are
    /// dropped), reset; or, when none is left, a new one (not reset). A pool without a
    /// new action gives a default value then.
    T Take() {
        while (!m_stack.empty()) {
            T item = std::move(m_stack.back());
            m_stack.pop_back();
            if (ObjectPoolAlive(item)) {
                if (m_reset) {
                    m_reset(item);
                }
                return item;
            }
        }
        return m_new ? m_new() : T{};
    }

    /// Keeps item while fewer than maxCount are idle; an object that no longer exists is
    /// ignored.
    void Return(T item) {
        if (!ObjectPoolAlive(item)) {
            return;
        }
        if (static_cast<int>(m_stack.size()) < m_maxCount) {
            m_stack.push_back(item);
            if (m_pool) {
                m_pool(item, true);
            }
        } else if (m_pool) {
            m_pool(item, false);
        }
    }

    /// Empties the stack without touching the objects.
    void Clear() { m_stack.clear(); }

    int maxCount() const { return m_maxCount; }
    /// Idle objects held.
    int curCount() const { return static_cast<int>(m_stack.size()); }
    /// The idle objects, oldest first.
    const std::vector<T>& idle() const { return m_stack; }

private:
    int m_maxCount;
    NewAction m_new;
    ResetAction m_reset;
    PoolAction m_pool;
    std::vector<T> m_stack;
};
