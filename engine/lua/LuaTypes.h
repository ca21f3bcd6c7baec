#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Object.h"
#include "engine/lua/LuaInclude.h"

/// What a host class is to scripts: its table name, its base, and where its instance
/// metatable lives in the running state.
struct LuaClassInfo {
    std::string name;  ///< dotted for nested and namespaced classes: "GameNet.TcpClient"
    const LuaClassInfo* base = nullptr;
    /// Converts a pointer to this class into a pointer to its base.
    void* (*toBase)(void*) = nullptr;
    bool isEngineObject = false;
    int metatableRef = LUA_NOREF;  ///< in the current state's registry

    bool IsA(const LuaClassInfo* other) const {
        for (const LuaClassInfo* c = this; c != nullptr; c = c->base) {
            if (c == other) {
                return true;
            }
        }
        return false;
    }
    /// The pointer p (to this class) as a pointer to target, which must be this or a base.
    void* CastTo(void* p, const LuaClassInfo* target) const {
        for (const LuaClassInfo* c = this; c != target; c = c->base) {
            p = c->toBase(p);
        }
        return p;
    }
};

/// The class record of T, created on first use and registered into a state by LuaClass<T>.
template <class T>
LuaClassInfo& LuaClassOf() {
    static LuaClassInfo s_info;
    return s_info;
}

/// Every class record, to find the most derived registered class of an object pushed through
/// a base pointer, and to forget metatables when a state closes.
class LuaClassRegistry {
public:
    static void Add(std::type_index type, LuaClassInfo* info);
    static LuaClassInfo* Find(std::type_index type);
    static void ForgetState();
};

/// A host value as a script holds it. Engine objects are held by id and read as destroyed once
/// the object is gone; other host values are kept alive by the box.
struct LuaHostBox {
    static constexpr uint32_t kMagic = 0x56484258;  // tells a host box from other userdata
    uint32_t magic = kMagic;
    const LuaClassInfo* cls = nullptr;
    engine::ObjectId id = 0;
    void* raw = nullptr;  ///< pointer to cls's type
    std::shared_ptr<void> shared;
};

/// A script misuse found by the host: becomes a Lua error at the binding boundary.
class LuaScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
