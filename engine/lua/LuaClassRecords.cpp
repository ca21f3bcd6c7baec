/*
 * Stores each class's metatable reference at its dense index, growing the vector on demand.
 */
#include "engine/lua/LuaClassRecords.h"

void LuaClassRecords::SetMetatable(const LuaClassInfo& cls, int ref) {
    const size_t index = cls.index();
    if (index >= m_metatables.size()) {
        // Skipped indexes get LUA_NOREF, so metatable() still reports those classes as
        // unregistered.
        m_metatables.resize(index + 1, LUA_NOREF);
    }
    m_metatables[index] = ref;
}
