#include "engine/core/StateStore.h"

#include "engine/core/ObjectTable.h"

namespace engine {

StateStore::StateStore() : m_objects(new ObjectTable()) {}

StateStore::~StateStore() {
    // A state's destructor may still read other state (a window that unregisters from its
    // manager), so the newest goes first; a state made during this loop goes too.
    while (!m_order.empty()) {
        const size_t id = m_order.back();
        m_order.pop_back();
        Slot slot = m_slots[id];
        m_slots[id] = {};
        slot.destroy(slot.object);
    }
    delete m_objects;
}

StateStore& StateStore::ThreadStore() {
    static thread_local StateStore store;
    return store;
}

void* StateStore::Make(size_t id, void* (*create)(), void (*destroy)(void*)) {
    // The constructor may itself use other state, which may grow the table.
    void* object = create();
    if (id >= m_slots.size()) {
        m_slots.resize(id + 1);
    }
    m_slots[id] = {object, destroy};
    m_order.push_back(id);
    return object;
}

}  // namespace engine
