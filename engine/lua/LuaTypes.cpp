#include "engine/lua/LuaTypes.h"

#include <unordered_map>

namespace {

std::unordered_map<std::type_index, LuaClassInfo*>& Table() {
    static auto* s_table = new std::unordered_map<std::type_index, LuaClassInfo*>();
    return *s_table;
}

}  // namespace

void LuaClassRegistry::Add(std::type_index type, LuaClassInfo* info) {
    Table()[type] = info;
}

LuaClassInfo* LuaClassRegistry::Find(std::type_index type) {
    const auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second;
}

void LuaClassRegistry::ForgetState() {
    for (auto& [type, info] : Table()) {
        info->metatableRef = LUA_NOREF;
    }
}
