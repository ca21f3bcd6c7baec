#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
    uint32_t nextFree = 0;  // 1-based index of the next free slot, 0 for none
};

struct Table {
    std::vector<Slot> slots;
    uint32_t firstFree = 0;
    size_t live = 0;
};

// Never destroyed: objects held by other statics may still unregister during exit.
Table& table() {
    static Table& t = *new Table;
    return t;
}

}  // namespace

Object::Object() : m_instanceId(ObjectDB::Add(this)) {}

Object::~Object() {
    Unregister();
}

void Object::Unregister() {
    if (m_instanceId != 0) {
        ObjectDB::Remove(m_instanceId);
        m_instanceId = 0;
    }
}

ObjectId ObjectDB::Add(Object* object) {
    Table& t = table();
    uint32_t index;
    if (t.firstFree != 0) {
        index = t.firstFree - 1;
        t.firstFree = t.slots[index].nextFree;
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& slot = t.slots[index];
    slot.object = object;
    slot.nextFree = 0;
    ++t.live;
    return (static_cast<uint64_t>(slot.generation) << 32) | (index + 1);
}

void ObjectDB::Remove(ObjectId id) {
    Table& t = table();
    const uint32_t index = static_cast<uint32_t>(id & 0xffffffffu) - 1;
    Slot& slot = t.slots[index];
    slot.object = nullptr;
    // Generation 0 would make a live id look like none; skip it on wrap.
    if (++slot.generation == 0) {
        slot.generation = 1;
    }
    slot.nextFree = t.firstFree;
    t.firstFree = index + 1;
    --t.live;
}

Object* ObjectDB::Find(ObjectId id) {
    const uint32_t low = static_cast<uint32_t>(id & 0xffffffffu);
    if (low == 0) {
        return nullptr;
    }
    const Table& t = table();
    const uint32_t index = low - 1;
    if (index >= t.slots.size()) {
        return nullptr;
    }
    const Slot& slot = t.slots[index];
    if (slot.generation != static_cast<uint32_t>(id >> 32)) {
        return nullptr;
    }
    return slot.object;
}

size_t ObjectDB::liveCount() {
    return table().live;
}

}  // namespace engine
