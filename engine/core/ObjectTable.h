#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

/// The live objects of one client, by slot and generation. Internal to Object and ObjectDB;
/// a client's StateStore owns it.
class ObjectTable {
public:
    ObjectTable() = default;
    /// Objects still alive here (assets that a cache outlived the client with) forget their
    /// table, so they never reach it again.
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    ObjectId Add(Object* object);
    void Remove(ObjectId id);
    Object* Find(ObjectId id) const;
    size_t live() const { return m_live; }

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;  // 1-based index of the next free slot, 0 for none
    };

    std::vector<Slot> m_slots;
    uint32_t m_firstFree = 0;
    size_t m_live = 0;
};

}  // namespace engine
