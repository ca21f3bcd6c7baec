/*
 * Gives each Object an id in its client's table and turns ids back into pointers. An id holds the
 * slot's generation in the high 32 bits and the slot index plus one in the low 32. Remove raises
 * the generation before the slot is reused, so an old id stops matching.
 */
#include "engine/core/Object.h"

#include "engine/core/ObjectTable.h"
#include "engine/core/StateStore.h"

namespace engine {

Object::Object() : m_table(&StateStore::Current().objects()) {
    m_instanceId = m_table->Add(this);
}

Object::~Object() {
    Unregister();
}

// A second call does nothing, so a derived class can unregister early and ~Object can still call
// this.
void Object::Unregister() {
    if (m_instanceId != 0 && m_table != nullptr) {
        m_table->Remove(m_instanceId);
    }
    m_instanceId = 0;
    m_table = nullptr;
}

ObjectTable::~ObjectTable() {
    for (Slot& slot : m_slots) {
        if (slot.object != nullptr) {
            slot.object->m_instanceId = 0;
            slot.object->m_table = nullptr;
        }
    }
}

ObjectId ObjectTable::Add(Object* object) {
    uint32_t index;
    if (m_firstFree != 0) {
        index = m_firstFree - 1;
        m_firstFree = m_slots[index].nextFree;
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.object = object;
    slot.nextFree = 0;
    ++m_live;
    // Slot 0 first gives 0x100000001, and after one removal 0x200000001; the plus one keeps the
    // low half from being 0.
    return (static_cast<uint64_t>(slot.generation) << 32) | (index + 1);
}

// The id must be live in this table, since it is used as an index without a check.
void ObjectTable::Remove(ObjectId id) {
    const uint32_t index = static_cast<uint32_t>(id & 0xffffffffu) - 1;
    Slot& slot = m_slots[index];
    slot.object = nullptr;
    // Generation 0 would make a live id look like none; skip it on wrap.
    if (++slot.generation == 0) {
        slot.generation = 1;
    }
    slot.nextFree = m_firstFree;
    m_firstFree = index + 1;
    --m_live;
}

Object* ObjectTable::Find(ObjectId id) const {
    const uint32_t low = static_cast<uint32_t>(id & 0xffffffffu);
    if (low == 0) {
        return nullptr;
    }
    const uint32_t index = low - 1;
    if (index >= m_slots.size()) {
        return nullptr;
    }
    const Slot& slot = m_slots[index];
    if (slot.generation != static_cast<uint32_t>(id >> 32)) {
        return nullptr;
    }
    return slot.object;
}

Object* ObjectDB::Find(ObjectId id) {
    return StateStore::Current().objects().Find(id);
}

size_t ObjectDB::liveCount() {
    return StateStore::Current().objects().live();
}

}  // namespace engine
