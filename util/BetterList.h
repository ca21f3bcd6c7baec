#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "engine/log/Log.h"

/// A growable array list whose buffer callers may reach directly, and which keeps its
/// buffer (and the elements in it) when cleared. The buffer is null until the first
/// addition and grows to max(2 * capacity, 32) when full.
///
/// The indexer reaches any position of the buffer, not only the first size ones. A
/// position outside the buffer logs an error and gives a scratch element holding the
/// default value (writes to it are lost) rather than touching memory outside the buffer.
///
/// size is a public field as callers expect; the operations treat a size outside 0 to
/// capacity as the nearest of the two.
template <typename T>
class BetterList {
public:
    /// Elements in use: positions 0 to size - 1.
    int size = 0;

    BetterList() = default;
    BetterList(const BetterList&) = delete;
    BetterList& operator=(const BetterList&) = delete;
    BetterList(BetterList&& other) noexcept { *this = std::move(other); }
    BetterList& operator=(BetterList&& other) noexcept {
        if (this == &other) {
            return *this;
        }
        m_buffer = std::move(other.m_buffer);
        m_capacity = std::exchange(other.m_capacity, 0);
        size = std::exchange(other.size, 0);
        return *this;
    }

    /// The element array, null before the first addition; owned by the list. Valid until
    /// the buffer grows, is trimmed or released.
    T* buffer() { return m_buffer.get(); }
    const T* buffer() const { return m_buffer.get(); }
    /// Length of the buffer.
    int capacity() const { return m_capacity; }

    T& operator[](int index) {
        if (static_cast<unsigned>(index) < static_cast<unsigned>(m_capacity)) [[likely]] {
            return m_buffer[index];
        }
        return OutsideBuffer(index);
    }
    const T& operator[](int index) const {
        if (static_cast<unsigned>(index) < static_cast<unsigned>(m_capacity)) [[likely]] {
            return m_buffer[index];
        }
        return OutsideBuffer(index);
    }

    T* begin() { return m_buffer.get(); }
    T* end() { return m_buffer.get() + Used(); }
    const T* begin() const { return m_buffer.get(); }
    const T* end() const { return m_buffer.get() + Used(); }

    void Add(T item) {
        size = Used();
        if (size == m_capacity && !AllocateMore()) {
            return;
        }
        m_buffer[size++] = std::move(item);
    }

    /// Stores item at index, shifting the elements from there one place up; an index
    /// outside 0 to size - 1 appends.
    void Insert(int index, T item) {
        size = Used();
        if (size == m_capacity && !AllocateMore()) {
            return;
        }
        if (index < 0 || index >= size) {
            m_buffer[size++] = std::move(item);
            return;
        }
        std::move_backward(m_buffer.get() + index, m_buffer.get() + size,
                           m_buffer.get() + size + 1);
        m_buffer[index] = std::move(item);
        ++size;
    }

    bool Contains(const T& item) const { return IndexOf(item) >= 0; }

    /// Position of the first equal element, or -1.
    int IndexOf(const T& item) const {
        const T* first = m_buffer.get();
        const T* last = first + Used();
        const T* found = std::find(first, last, item);
        return found == last ? -1 : static_cast<int>(found - first);
    }

    /// Removes the first equal element; false when there is none.
    bool Remove(const T& item) {
        const int index = IndexOf(item);
        if (index < 0) {
            return false;
        }
        RemoveAt(index);
        return true;
    }

    /// Removes the element at index, shifting the rest down; nothing when index is not
    /// below size.
    void RemoveAt(int index) {
        size = Used();
        if (index < 0 || index >= size) {
            return;
        }
        std::move(m_buffer.get() + index + 1, m_buffer.get() + size, m_buffer.get() + index);
        --size;
        m_buffer[size] = T{};
    }

    /// Removes and returns the last element; the default value when empty.
    T Pop() {
        size = Used();
        if (size == 0) {
            return T{};
        }
        --size;
        T item = std::move(m_buffer[size]);
        m_buffer[size] = T{};
        return item;
    }

    /// Keeps the buffer and its contents.
    void Clear() { size = 0; }

    void Release() {
        m_buffer.reset();
        m_capacity = 0;
        size = 0;
    }

    /// Trims the buffer to exactly size elements (drops it when empty) and returns it:
    /// the list's own buffer, not a copy, so it is owned by the list.
    T* ToArray() {
        size = Used();
        if (size == 0) {
            Release();
            return nullptr;
        }
        if (size < m_capacity) {
            Reallocate(size);
        }
        return m_buffer.get();
    }

    /// Bubble sort with comparer(a, b) returning an int: a and b swap when it is > 0, so
    /// equal elements keep their order. Passes repeat until one makes no swap; each pass
    /// starts one place before the first swap of the pass before, as everything ahead of
    /// that is already in order.
    template <typename Comparer>
    void Sort(Comparer&& comparer) {
        const int used = Used();
        int start = 1;
        bool swapped = true;
        while (swapped) {
            swapped = false;
            int firstSwap = 0;
            for (int i = start; i < used; ++i) {
                if (comparer(m_buffer[i - 1], m_buffer[i]) > 0) {
                    std::swap(m_buffer[i - 1], m_buffer[i]);
                    if (!swapped) {
                        firstSwap = i;
                        swapped = true;
                    }
                }
            }
            start = std::max(1, firstSwap - 1);
        }
    }

private:
    int Used() const { return std::clamp(size, 0, m_capacity); }

    bool AllocateMore() {
        if (m_capacity == INT_MAX) {
            engine::Log::Error("BetterList cannot grow beyond {} elements", INT_MAX);
            return false;
        }
        const int grown = m_capacity > INT_MAX / 2 ? INT_MAX : m_capacity * 2;
        Reallocate(std::max(grown, 32));
        return true;
    }

    // Moves the whole buffer, not only the first size elements: slots past size stay
    // reachable through the indexer.
    void Reallocate(int newCapacity) {
        auto grown = std::make_unique<T[]>(static_cast<size_t>(newCapacity));
        const int kept = std::min(m_capacity, newCapacity);
        std::move(m_buffer.get(), m_buffer.get() + kept, grown.get());
        m_buffer = std::move(grown);
        m_capacity = newCapacity;
    }

    T& OutsideBuffer(int index) const {
        engine::Log::Error("BetterList index {} is outside its buffer of {}", index, m_capacity);
        static thread_local T s_outside{};
        s_outside = T{};
        return s_outside;
    }

    std::unique_ptr<T[]> m_buffer;
    int m_capacity = 0;
};
