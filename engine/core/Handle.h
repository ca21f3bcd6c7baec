#pragma once

#include "engine/core/Object.h"

namespace engine {

/// A reference that can outlive its object: reads as none once the object is destroyed.
template <typename T>
class Handle {
public:
    Handle() = default;
    Handle(T* object) : m_id(object != nullptr ? object->instanceId() : 0) {}  // NOLINT

    /// The object, or nullptr when none or destroyed. The pointer is valid until the
    /// object's destruction at the end of a frame.
    T* Get() const { return static_cast<T*>(ObjectDB::Find(m_id)); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId id() const { return m_id; }
    void Reset() { m_id = 0; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.m_id == b.m_id; }

private:
    ObjectId m_id = 0;
};

}  // namespace engine
