#include "engine/lua/LuaDelegate.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/lua/LuaClass.h"

namespace luabind {

namespace {

// (function, table, form): the calling form is part of the key, since the three-argument
// form passes its table (even nil) and the two-argument form passes none.
struct WrapperKey {
    const void* func;
    const void* self;
    bool withSelf;
    bool operator==(const WrapperKey&) const = default;
};
struct WrapperKeyHash {
    size_t operator()(const WrapperKey& k) const {
        const size_t a = std::hash<const void*>()(k.func);
        const size_t b = std::hash<const void*>()(k.self);
        return a ^ (b * 0x9E3779B97F4A7C15ull) ^ (k.withSelf ? 0x5bd1e995u : 0u);
    }
};
struct WrapperSlot {
    std::weak_ptr<LuaDelegateWrapper> wrapper;
    const LuaDelegateWrapper* raw;
};

}  // namespace

// One per Lua state, held by the state and by each of its wrappers, so a wrapper that dies
// after its state (on any thread) still finds it. A wrapper keeps its function referenced,
// so while it is in the map no other function of the state can have its address.
class DelegateWrapperMap {
public:
    std::mutex mutex;
    std::unordered_map<WrapperKey, WrapperSlot, WrapperKeyHash> slots;

    void Forget(const WrapperKey& key, const LuaDelegateWrapper* wrapper) {
        std::lock_guard lock(mutex);
        const auto it = slots.find(key);
        if (it != slots.end() && it->second.raw == wrapper) {
            slots.erase(it);
        }
    }
};

namespace {

// The current state's map, made on first use; nullptr outside any state.
std::shared_ptr<DelegateWrapperMap> CurrentWrappers() {
    LuaState* state = LuaState::current();
    if (state == nullptr) {
        return nullptr;
    }
    std::shared_ptr<DelegateWrapperMap>& map = state->delegateWrappers();
    if (!map) {
        map = std::make_shared<DelegateWrapperMap>();
    }
    return map;
}

// Names to types for the whole process: filled by every state's binders with the same
// entries, so the first registration of a name is the one kept and entries never change.
struct DelegateTypes {
    std::shared_mutex mutex;
    std::map<std::string, LuaDelegateType, std::less<>> byName;
};
DelegateTypes& Types() {
    static auto* s_types = new DelegateTypes();
    return *s_types;
}

int AbsoluteIndex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

int DelegateBoxGc(lua_State* L) {
    if (LuaHostBox* box = ToBox(L, 1)) {
        box->~LuaHostBox();
    }
    return 0;
}

int DelegateBoxToString(lua_State* L) {
    const LuaHostBox* box = ToBox(L, 1);
    if (box == nullptr) {
        lua_pushliteral(L, "?");
        return 1;
    }
    lua_pushfstring(L, "%s: %p", box->cls->name().c_str(), box->raw);
    return 1;
}

void BuildMetatable(lua_State* L, LuaClassRecords& classes, const LuaClassInfo& cls,
                    const DelegateOps& ops) {
    lua_newtable(L);
    const std::pair<const char*, lua_CFunction> entries[] = {
        {"__gc", &DelegateBoxGc}, {"__tostring", &DelegateBoxToString},
        {"__call", ops.call},     {"__add", ops.add},
        {"__sub", ops.remove},    {"__remove", ops.remove},
        {"__len", ops.len},       {"__eq", ops.eq},
    };
    for (const auto& [name, function] : entries) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_pushstring(L, cls.name().c_str());
    lua_setfield(L, -2, "__name");
    classes.SetMetatable(cls, luaL_ref(L, LUA_REGISTRYINDEX));
}

}  // namespace

LuaDelegateWrapper::LuaDelegateWrapper(lua_State* L, int funcIndex, int selfIndex, bool withSelf,
                                       std::shared_ptr<DelegateWrapperMap> map)
    : m_func(L, funcIndex),
      m_map(std::move(map)),
      m_withSelf(withSelf),
      m_funcKey(lua_topointer(L, funcIndex)),
      m_selfKey(nullptr) {
    if (withSelf && selfIndex != 0 && lua_istable(L, selfIndex)) {
        m_self = LuaTable(L, selfIndex);
        m_selfKey = lua_topointer(L, selfIndex);
    }
}

LuaDelegateWrapper::~LuaDelegateWrapper() {
    if (m_map) {
        m_map->Forget({m_funcKey, m_selfKey, m_withSelf}, this);
    }
}

bool LuaDelegateWrapper::Holds(lua_State* L, int funcIndex) const {
    if (!m_func.isValid()) {
        // Released: its function may be gone, so only its address is left to compare.
        return lua_topointer(L, funcIndex) == m_funcKey;
    }
    m_func.ref().Push(L);
    const bool same = lua_rawequal(L, -1, funcIndex) != 0;
    lua_pop(L, 1);
    return same;
}

void LuaDelegateWrapper::ScheduleRelease(bool withTable) {
    if (m_map) {
        m_map->Forget({m_funcKey, m_selfKey, m_withSelf}, this);
    }
    m_func.DeferRelease();
    if (withTable) {
        m_self.DeferRelease();
    }
}

void LuaDelegateWrapper::PushArgsFailed(const char* what) {
    engine::Log::Error("delegate call: {}", what);
}

void LuaDelegateWrapper::ReportCallError(lua_State* L, int top) const {
    const char* message = lua_tostring(L, -1);
    const std::string error = message != nullptr ? message : "(error object is not a string)";
    lua_settop(L, top);
    if (LuaState* state = LuaState::current()) {
        LuaFunction::ReportError(*state, error);
    }
}

void LuaDelegateWrapper::ReportWrongResult(lua_State* L, int index, int expectedType) const {
    const char* got = luaL_typename(L, index);
    std::string where = "?";
    m_func.ref().Push(L);
    lua_Debug ar;
    if (lua_getinfo(L, ">S", &ar) != 0) {
        where = fmt::format("{}:{}", ar.short_src, ar.linedefined);
    }
    LuaState::ReportScriptError(fmt::format("delegate result: {} expected, got {} (function at {})",
                                            lua_typename(L, expectedType), got, where));
}

std::shared_ptr<LuaDelegateWrapper> GetDelegateWrapper(lua_State* L, int funcIndex, int selfIndex,
                                                       bool withSelf) {
    funcIndex = AbsoluteIndex(L, funcIndex);
    selfIndex = selfIndex == 0 ? 0 : AbsoluteIndex(L, selfIndex);
    const void* self = withSelf && selfIndex != 0 && lua_istable(L, selfIndex)
                           ? lua_topointer(L, selfIndex)
                           : nullptr;
    const WrapperKey key{lua_topointer(L, funcIndex), self, withSelf};
    std::shared_ptr<DelegateWrapperMap> map = CurrentWrappers();
    if (!map) {
        // No state to share in: the wrapper's references are empty, so it calls nothing.
        return std::make_shared<LuaDelegateWrapper>(L, funcIndex, selfIndex, withSelf);
    }
    // Declared before the lock: a wrapper dropped here is destroyed after the lock is gone.
    std::shared_ptr<LuaDelegateWrapper> found;
    {
        std::lock_guard lock(map->mutex);
        const auto it = map->slots.find(key);
        if (it != map->slots.end()) {
            found = it->second.wrapper.lock();
        }
    }
    if (found && !found->isReleased()) {
        return found;
    }
    auto created = std::make_shared<LuaDelegateWrapper>(L, funcIndex, selfIndex, withSelf, map);
    {
        std::lock_guard lock(map->mutex);
        map->slots[key] = {created, created.get()};
    }
    return created;
}

size_t RefreshDelegateWrappers() {
    const std::shared_ptr<DelegateWrapperMap> map = CurrentWrappers();
    if (!map) {
        return 0;
    }
    // Declared before the lock: kept past it, so no wrapper is destroyed (and locks the
    // map) in here.
    std::vector<std::shared_ptr<LuaDelegateWrapper>> alive;
    std::lock_guard lock(map->mutex);
    for (auto it = map->slots.begin(); it != map->slots.end();) {
        auto wrapper = it->second.wrapper.lock();
        if (wrapper && !wrapper->isReleased()) {
            ++it;
        } else {
            it = map->slots.erase(it);
        }
        if (wrapper) {
            alive.push_back(std::move(wrapper));
        }
    }
    return map->slots.size();
}

const std::shared_ptr<void>& EmptyDelegateTarget() {
    static const auto* s_target = new std::shared_ptr<void>(std::make_shared<int>(0));
    return *s_target;
}

const std::string& UnnamedDelegateName() {
    static const auto* s_name = new std::string("Delegate");
    return *s_name;
}

void PushDelegateBox(lua_State* L, const LuaClassInfo& cls, const DelegateOps& ops, void* raw,
                     std::shared_ptr<void> shared) {
    LuaState* state = LuaState::current();
    if (state != nullptr && state->classes().metatable(cls) == LUA_NOREF) {
        BuildMetatable(L, state->classes(), cls, ops);
    }
    PushBox(L, cls, raw, 0, std::move(shared));
}

void AddDelegateType(LuaDelegateType type) {
    DelegateTypes& types = Types();
    std::unique_lock lock(types.mutex);
    const auto it = types.byName.find(type.name);
    if (it == types.byName.end()) {
        std::string name = type.name;
        types.byName.emplace(std::move(name), std::move(type));
        return;
    }
    if (it->second.cls != type.cls) {
        lock.unlock();
        engine::Log::Warning("delegate type {} is registered already for another signature",
                             type.name);
    }
}

void PutDelegateTypeName(lua_State* L, std::string_view scriptName) {
    const size_t dot = scriptName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        lua_pushlstring(L, scriptName.data(), scriptName.size());
        lua_setglobal(L, std::string(scriptName).c_str());
        return;
    }
    PushNamespacedTable(L, scriptName.substr(0, dot));
    const std::string_view last = scriptName.substr(dot + 1);
    lua_pushlstring(L, last.data(), last.size());
    lua_pushlstring(L, scriptName.data(), scriptName.size());
    // Raw: the class table's own setter would refuse a name that is no property.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

const LuaDelegateType* FindDelegateType(std::string_view name) {
    DelegateTypes& types = Types();
    std::shared_lock lock(types.mutex);
    const auto it = types.byName.find(name);
    return it == types.byName.end() ? nullptr : &it->second;
}

std::vector<std::string> DelegateTypeNames() {
    DelegateTypes& types = Types();
    std::shared_lock lock(types.mutex);
    std::vector<std::string> names;
    for (const auto& [name, type] : types.byName) {
        names.push_back(name);
    }
    return names;
}

}  // namespace luabind
