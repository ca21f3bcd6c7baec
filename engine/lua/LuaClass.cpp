#include "engine/lua/LuaClass.h"

#include <cstring>

#include "engine/core/Object.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaState.h"

namespace luabind {

namespace {

// Instances find methods in a plain table first; only a miss runs the getter. Lua closures
// rather than host functions, so a method lookup never crosses into C.
constexpr const char* kIndexFactory = R"(
local methods, getters = ...
return function(self, key)
    local m = methods[key]
    if m ~= nil then return m end
    local g = getters[key]
    if g ~= nil then return g(self) end
    return nil
end)";
constexpr const char* kNewIndexFactory = R"(
local setters, name = ...
return function(self, key, value)
    local s = setters[key]
    if s == nil then
        error("cannot set '" .. tostring(key) .. "' of " .. name .. ": no such writable property", 2)
    end
    s(self, key, value)
end)";
constexpr const char* kStaticIndexFactory = R"(
local getters = ...
return function(t, key)
    local g = getters[key]
    if g ~= nil then return g() end
    return nil
end)";
// A static property without a setter is read-only: a write would otherwise shadow it.
constexpr const char* kStaticNewIndexFactory = R"(
local setters, getters = ...
return function(t, key, value)
    local s = setters[key]
    if s ~= nil then
        s(t, key, value)
    elseif getters[key] ~= nil then
        error("cannot set '" .. tostring(key) .. "': read-only static property", 2)
    else
        rawset(t, key, value)
    end
end)";

// Pushes the compiled factory chunk. Each is compiled once per state and kept in the
// registry under its text's address: compiling them for every class was most of the cost
// of binding the host.
void PushFactory(lua_State* L, const char* factory) {
    lua_pushlightuserdata(L, const_cast<char*>(factory));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    luaL_loadstring(L, factory);
    lua_pushlightuserdata(L, const_cast<char*>(factory));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Calls a factory chunk with the nargs values on top of the stack; leaves the closure. Every
// call of the chunk makes a new closure with its own upvalues.
void MakeClosure(lua_State* L, const char* factory, int nargs) {
    PushFactory(L, factory);
    lua_insert(L, -nargs - 1);
    lua_call(L, nargs, 1);
}

int BoxGc(lua_State* L) {
    if (LuaHostBox* box = ToBox(L, 1)) {
        box->~LuaHostBox();
    }
    return 0;
}

int BoxEq(lua_State* L) {
    const LuaHostBox* a = ToBox(L, 1);
    const LuaHostBox* b = ToBox(L, 2);
    bool equal = false;
    if (a != nullptr && b != nullptr) {
        equal = (a->id != 0 || b->id != 0) ? a->id == b->id : a->raw == b->raw;
    }
    lua_pushboolean(L, equal ? 1 : 0);
    return 1;
}

int BoxToString(lua_State* L) {
    const LuaHostBox* box = ToBox(L, 1);
    if (box == nullptr) {
        lua_pushliteral(L, "?");
        return 1;
    }
    if (box->id != 0) {
        engine::Object* object = engine::ObjectDB::Find(box->id);
        if (object == nullptr) {
            lua_pushfstring(L, "%s (destroyed)", box->cls->name().c_str());
        } else {
            lua_pushfstring(L, "%s (%s)", object->name().c_str(), box->cls->name().c_str());
        }
        return 1;
    }
    lua_pushfstring(L, "%s: %p", box->cls->name().c_str(), box->raw);
    return 1;
}

int CallNew(lua_State* L) {
    lua_getfield(L, 1, "New");
    if (!lua_isfunction(L, -1)) {
        return luaL_error(L, "this class has no constructor");
    }
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Copies the entries of the table at source that the table at target lacks (both absolute
// indexes).
void CopyMissing(lua_State* L, int source, int target) {
    lua_pushnil(L);
    while (lua_next(L, source) != 0) {
        lua_pushvalue(L, -2);
        lua_rawget(L, target);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) {
            lua_pop(L, 1);
        } else {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, target);
        }
    }
}

// Copies the entries of the base's table (under key in the base metatable) that the table
// at target lacks.
void Inherit(lua_State* L, int baseMeta, const char* key, int target) {
    lua_getfield(L, baseMeta, key);
    if (lua_istable(L, -1)) {
        CopyMissing(L, lua_gettop(L), target);
    }
    lua_pop(L, 1);
}

void EnsureClassMeta(lua_State* L, int classTable) {
    if (lua_getmetatable(L, classTable) != 0) {
        lua_getfield(L, -1, "__sget");
        const bool ready = lua_istable(L, -1);
        lua_pop(L, 2);
        if (ready) {
            return;
        }
    }
    lua_newtable(L);  // meta
    lua_newtable(L);  // static getters
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__sget");
    MakeClosure(L, kStaticIndexFactory, 1);
    lua_setfield(L, -2, "__index");
    lua_newtable(L);  // static setters
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__sset");
    lua_getfield(L, -2, "__sget");
    MakeClosure(L, kStaticNewIndexFactory, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &CallNew);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, classTable);
}

}  // namespace

void PushNamespacedTable(lua_State* L, std::string_view dottedName) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (start <= dottedName.size()) {
        const size_t dot = dottedName.find('.', start);
        const std::string part(dottedName.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        lua_getfield(L, -1, part.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
}

void BeginClass(lua_State* L, const LuaClassInfo& info, std::string_view name,
                std::type_index type) {
    PushNamespacedTable(L, name);
    EnsureClassMeta(L, lua_gettop(L));
    lua_newtable(L);  // setters
    lua_newtable(L);  // instance metatable
    lua_pushvalue(L, -1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaState* state = LuaState::current();
    if (state == nullptr) {
        // Bound into a bare lua_State: scripts see the tables, but no object can be boxed.
        engine::Log::Error("LuaClass {}: no Lua state is current on this thread", name);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    } else {
        LuaClassRecords& classes = state->classes();
        if (const int previous = classes.metatable(info); previous != LUA_NOREF) {
            luaL_unref(L, LUA_REGISTRYINDEX, previous);
        }
        classes.SetMetatable(info, ref);
        classes.AddType(type, info);
    }
    lua_newtable(L);  // methods
    lua_newtable(L);  // getters
}

void EndClass(lua_State* L, const LuaClassInfo& info, std::string_view name) {
    const int getters = lua_gettop(L);
    const int methods = getters - 1;
    const int meta = getters - 2;
    const int setters = getters - 3;
    const int classTable = getters - 4;
    const LuaState* state = LuaState::current();
    const LuaClassInfo* base = info.base();
    const int baseMetatable =
        state != nullptr && base != nullptr ? state->classes().metatable(*base) : LUA_NOREF;
    if (baseMetatable != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, baseMetatable);
        const int baseMeta = lua_gettop(L);
        Inherit(L, baseMeta, "__methods", methods);
        Inherit(L, baseMeta, "__getters", getters);
        Inherit(L, baseMeta, "__setters", setters);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, methods);
    lua_setfield(L, meta, "__methods");
    lua_pushvalue(L, getters);
    lua_setfield(L, meta, "__getters");
    lua_pushvalue(L, setters);
    lua_setfield(L, meta, "__setters");
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, meta, "__name");

    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    MakeClosure(L, kIndexFactory, 2);
    lua_setfield(L, meta, "__index");
    lua_pushvalue(L, setters);
    lua_pushlstring(L, name.data(), name.size());
    MakeClosure(L, kNewIndexFactory, 2);
    lua_setfield(L, meta, "__newindex");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, meta, "__gc");
    lua_pushcfunction(L, &BoxEq);
    lua_setfield(L, meta, "__eq");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, meta, "__tostring");

    // Class.Method(obj, ...) works as obj:Method(...) does.
    CopyMissing(L, methods, classTable);
}

void AddStaticProperty(lua_State* L, const char* name, lua_CFunction getter, lua_CFunction setter) {
    const int classTable = lua_gettop(L) - 4;
    lua_getmetatable(L, classTable);
    lua_getfield(L, -1, "__sget");
    lua_pushcfunction(L, getter);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    if (setter != nullptr) {
        lua_getfield(L, -1, "__sset");
        lua_pushcfunction(L, setter);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void AddEnumValue(lua_State* L, const char* name, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

}  // namespace luabind

LuaEnum::LuaEnum(lua_State* L, std::string_view dottedName) : m_L(L), m_top(lua_gettop(L)) {
    luabind::PushNamespacedTable(L, dottedName);
}

LuaEnum::~LuaEnum() {
    lua_settop(m_L, m_top);
}
