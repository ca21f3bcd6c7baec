#include "engine/lua/LuaDelegate.h"

#include <map>
#include <mutex>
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

// The map outlives static destructors: delegates held by statics may die after it would.
// A wrapper keeps its function referenced, so while it is in the map no other function can
// have its address.
struct WrapperMap {
    std::mutex mutex;
    std::unordered_map<WrapperKey, WrapperSlot, WrapperKeyHash> slots;
};
WrapperMap& Wrappers() {
    static auto* s_map = new WrapperMap();
    return *s_map;
}

void Forget(const WrapperKey& key, const LuaDelegateWrapper* wrapper) {
    WrapperMap& map = Wrappers();
    std::lock_guard lock(map.mutex);
    const auto it = map.slots.find(key);
    if (it != map.slots.end() && it->second.raw == wrapper) {
        map.slots.erase(it);
    }
}

std::map<std::string, LuaDelegateType, std::less<>>& Types() {
    static auto* s_types = new std::map<std::string, LuaDelegateType, std::less<>>();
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
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->raw);
    return 1;
}

}  // namespace

LuaDelegateWrapper::LuaDelegateWrapper(lua_State* L, int funcIndex, int selfIndex, bool withSelf)
    : m_func(L, funcIndex),
      m_withSelf(withSelf),
      m_funcKey(lua_topointer(L, funcIndex)),
      m_selfKey(nullptr) {
    if (withSelf && selfIndex != 0 && lua_istable(L, selfIndex)) {
        m_self = LuaTable(L, selfIndex);
        m_selfKey = lua_topointer(L, selfIndex);
    }
}

LuaDelegateWrapper::~LuaDelegateWrapper() {
    Forget({m_funcKey, m_selfKey, m_withSelf}, this);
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
    Forget({m_funcKey, m_selfKey, m_withSelf}, this);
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
    WrapperMap& map = Wrappers();
    // Declared before the lock: a wrapper dropped here is destroyed after the lock is gone.
    std::shared_ptr<LuaDelegateWrapper> found;
    {
        std::lock_guard lock(map.mutex);
        const auto it = map.slots.find(key);
        if (it != map.slots.end()) {
            found = it->second.wrapper.lock();
        }
    }
    if (found && !found->isReleased()) {
        return found;
    }
    auto created = std::make_shared<LuaDelegateWrapper>(L, funcIndex, selfIndex, withSelf);
    {
        std::lock_guard lock(map.mutex);
        map.slots[key] = {created, created.get()};
    }
    return created;
}

size_t RefreshDelegateWrappers() {
    WrapperMap& map = Wrappers();
    std::vector<std::shared_ptr<LuaDelegateWrapper>> alive;
    std::lock_guard lock(map.mutex);
    for (auto it = map.slots.begin(); it != map.slots.end();) {
        auto wrapper = it->second.wrapper.lock();
        if (wrapper && !wrapper->isReleased()) {
            ++it;
        } else {
            it = map.slots.erase(it);
        }
        // Kept past the lock, so no wrapper is destroyed (and locks the map) in here.
        if (wrapper) {
            alive.push_back(std::move(wrapper));
        }
    }
    return map.slots.size();
}

const std::shared_ptr<void>& EmptyDelegateTarget() {
    static const auto* s_target = new std::shared_ptr<void>(std::make_shared<int>(0));
    return *s_target;
}

void BuildDelegateMetatable(lua_State* L, LuaClassInfo& cls, const DelegateOps& ops) {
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
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, -2, "__name");
    cls.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushDelegateBox(lua_State* L, LuaClassInfo& cls, void* raw, std::shared_ptr<void> shared) {
    PushBox(L, cls, raw, 0, std::move(shared));
}

void AddDelegateType(LuaDelegateType type) {
    std::string name = type.name;
    Types()[std::move(name)] = std::move(type);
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
    const auto& types = Types();
    const auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
}

std::vector<std::string> DelegateTypeNames() {
    std::vector<std::string> names;
    for (const auto& [name, type] : Types()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace luabind
