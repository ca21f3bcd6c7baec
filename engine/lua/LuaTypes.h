#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Object.h"
#include "engine/lua/LuaInclude.h"

/// What a host class is to scripts: its table name, its base and the cast to that base. One
/// record per C++ type for the whole process: the first registration describes it, from any
/// thread, and it never changes after that. Where the class's instance metatable lives is
/// each Lua state's own (LuaClassRecords), so one state's classes never touch another's.
class LuaClassInfo {
public:
    explicit LuaClassInfo(bool isEngineObject);
    LuaClassInfo(const LuaClassInfo&) = delete;
    LuaClassInfo& operator=(const LuaClassInfo&) = delete;

    /// Dotted for nested and namespaced classes: "GameNet.TcpClient"; empty until described.
    const std::string& name() const { return *m_name.load(std::memory_order_acquire); }
    const LuaClassInfo* base() const { return m_base.load(std::memory_order_acquire); }
    bool isEngineObject() const { return m_isEngineObject; }
    /// Dense from 0 for the whole process: the class's slot in every state's records.
    size_t index() const { return m_index; }

    /// Gives the class its name unless it has one; a provisional name gives way to the first
    /// real one. Thread-safe.
    void Describe(std::string_view name);
    /// A name for messages until Describe names the class; provisional must live forever.
    void DescribeProvisional(const std::string& provisional);
    /// Records the base and the cast to it unless there is one. Thread-safe.
    void DescribeBase(const LuaClassInfo* base, void* (*toBase)(void*));

    bool IsA(const LuaClassInfo* other) const {
        for (const LuaClassInfo* c = this; c != nullptr; c = c->base()) {
            if (c == other) {
                return true;
            }
        }
        return false;
    }
    /// The pointer p (to this class) as a pointer to target, which must be this or a base.
    void* CastTo(void* p, const LuaClassInfo* target) const {
        for (const LuaClassInfo* c = this; c != target; c = c->base()) {
            p = c->m_toBase(p);
        }
        return p;
    }

private:
    // Published with release stores after their text or cast is written; never freed.
    std::atomic<const std::string*> m_name;
    std::atomic<const LuaClassInfo*> m_base{nullptr};
    void* (*m_toBase)(void*) = nullptr;  // written before m_base
    bool m_provisional = false;          // under the description lock
    const bool m_isEngineObject;
    const size_t m_index;
};

/// The class record of T, made on first use.
template <class T>
LuaClassInfo& LuaClassOf() {
    static LuaClassInfo s_info(std::is_base_of_v<engine::Object, T>);
    return s_info;
}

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
