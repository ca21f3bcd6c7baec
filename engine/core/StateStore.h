#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace engine {

class ObjectTable;

/// The state of one running client: one value of each state type, made on first use and
/// destroyed with the store (the newest first, the object table last). A runtime owns one
/// and makes it current on its thread; code that runs outside any runtime (the tools, unit
/// tests of one class) uses a store of its thread's own, which no runtime ever sees.
///
/// A state type is any default-constructible type; the statics that the host's classes
/// keep by name read through it:
///
///     struct UIMsgboxState { std::string strContent; ... };
///     UIMsgboxState& state = StateStore::Current().Get<UIMsgboxState>();
///
/// Main thread of its client only.
class StateStore {
public:
    StateStore();
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    /// The store of the client running on this thread.
    static StateStore& Current() {
        StateStore* store = t_current;
        return store != nullptr ? *store : ThreadStore();
    }

    /// The value of type T, made now when it is the first use.
    template <class T>
    T& Get() {
        const size_t id = TypeId<T>();
        if (id < m_slots.size() && m_slots[id].object != nullptr) {
            return *static_cast<T*>(m_slots[id].object);
        }
        return *static_cast<T*>(Make(
            id, [] { return static_cast<void*>(new T()); },
            [](void* p) { delete static_cast<T*>(p); }));
    }
    /// The value of type T, or nullptr when nothing has used it yet.
    template <class T>
    T* Find() const {
        const size_t id = TypeId<T>();
        return id < m_slots.size() ? static_cast<T*>(m_slots[id].object) : nullptr;
    }

    ObjectTable& objects() { return *m_objects; }

    /// Makes store (or none) the current one on this thread; the runtime does.
    static void SetCurrent(StateStore* store) { t_current = store; }
    /// The store a runtime (or a Scope) made current on this thread, or nullptr.
    static StateStore* Running() { return t_current; }
    /// This thread's own store, current while no runtime is.
    static StateStore& ThreadStore();

    /// Makes a store current on this thread for the scope's life.
    class Scope {
    public:
        explicit Scope(StateStore& store) : m_previous(t_current) { t_current = &store; }
        ~Scope() { t_current = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StateStore* m_previous;
    };

private:
    struct Slot {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };

    // Ids are handed out once per type for the whole process: a type registry that never
    // changes, so two clients on two threads agree on them.
    static size_t NextTypeId() { return s_nextTypeId.fetch_add(1, std::memory_order_relaxed); }
    template <class T>
    static size_t TypeId() {
        static const size_t id = NextTypeId();
        return id;
    }
    void* Make(size_t id, void* (*create)(), void (*destroy)(void*));

    static inline std::atomic<size_t> s_nextTypeId{0};
    static inline thread_local StateStore* t_current = nullptr;

    std::vector<Slot> m_slots;
    std::vector<size_t> m_order;
    ObjectTable* m_objects;
};

}  // namespace engine
