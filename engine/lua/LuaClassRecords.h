#pragma once

#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/lua/LuaTypes.h"

/// The classes registered into one Lua state: each one's instance metatable (a registry
/// reference of that state, by the class's dense index) and, by C++ type, the class to box
/// an object of that dynamic type as. Owned by its LuaState; main thread of that state.
class LuaClassRecords {
public:
    /// The metatable's registry reference, LUA_NOREF while the class is not registered here.
    int metatable(const LuaClassInfo& cls) const {
        const size_t index = cls.index();
        return index < m_metatables.size() ? m_metatables[index] : LUA_NOREF;
    }
    void SetMetatable(const LuaClassInfo& cls, int ref);

    /// Objects whose dynamic type is type box as cls here.
    void AddType(std::type_index type, const LuaClassInfo& cls) { m_byType[type] = &cls; }
    /// The class registered here for that dynamic type, or nullptr.
    const LuaClassInfo* FindType(std::type_index type) const {
        const auto it = m_byType.find(type);
        return it == m_byType.end() ? nullptr : it->second;
    }

private:
    std::vector<int> m_metatables;
    std::unordered_map<std::type_index, const LuaClassInfo*> m_byType;
};
