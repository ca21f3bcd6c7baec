#pragma once

#include <cstdint>
#include <string>

namespace engine {

class ObjectTable;

/// Identifies one engine object for its whole life: slot plus generation. 0 is none.
using ObjectId = uint64_t;

/// Base of scene objects and components. Registered in its client's object table on
/// construction, so a handle can tell whether it is still alive.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId instanceId() const { return m_instanceId; }
    const std::string& name() const { return m_name; }
    virtual void SetName(std::string name) { m_name = std::move(name); }

protected:
    /// Handles read as none from here on; called before the object is torn down so no
    /// destructor can be reached through a handle.
    void Unregister();

private:
    friend class ObjectTable;
    ObjectTable* m_table;
    ObjectId m_instanceId = 0;
    std::string m_name;
};

/// The current client's table of live objects. Main thread only.
class ObjectDB {
public:
    /// The object with this id, or nullptr once it is destroyed (or for 0).
    static Object* Find(ObjectId id);
    static size_t liveCount();
};

}  // namespace engine
