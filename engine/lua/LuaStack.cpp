/*
 * Carries host objects and vectors across the Lua stack. A host value becomes a full userdata
 * holding a LuaHostBox, and a weak table in the registry maps the object's id or address to that
 * userdata, so a later push can find the same one. Reading goes the other way: the box is
 * recognised by size and magic, its class is checked, a nonzero id is looked up in ObjectDB, and
 * only then is the pointer cast. Wrong values raise LuaScriptError as a C++ exception.
 */
#include "engine/lua/LuaStack.h"

#include <new>
#include <vector>

namespace luabind {

namespace {

// Registry key of the weak-valued table that gives one userdata per host value, so the same
// object is the same script value (equality, table keys).
char s_cacheKey;

// Leaves the cache table on top of the stack, creating it on first use. Mode "v" lets the
// collector take a box that scripts no longer hold.
void PushCache(lua_State* L) {
    lua_pushlightuserdata(L, &s_cacheKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &s_cacheKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Ids and addresses cannot collide as keys, since one is a number and the other a light userdata.
void PushCacheKey(lua_State* L, void* raw, engine::ObjectId id) {
    if (id != 0) {
        lua_pushnumber(L, static_cast<lua_Number>(id));
    } else {
        lua_pushlightuserdata(L, raw);
    }
}

}  // namespace

void DropDestroyedObjects(lua_State* L) {
    PushCache(L);
    const int cache = lua_gettop(L);
    std::vector<lua_Number> gone;
    lua_pushnil(L);
    while (lua_next(L, cache) != 0) {
        const LuaHostBox* box = ToBox(L, -1);
        // Only boxes with an id are tested, so the key read below is the number PushCacheKey made;
        // boxes keyed by address stay cached.
        if (box != nullptr && box->id != 0 && engine::ObjectDB::Find(box->id) == nullptr) {
            gone.push_back(lua_tonumber(L, -2));
        }
        // Pops the value but keeps the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
    }
    for (const lua_Number key : gone) {
        lua_pushnumber(L, key);
        lua_pushnil(L);
        lua_rawset(L, cache);
    }
    lua_pop(L, 1);
}

std::string DumpObjects(lua_State* L) {
    std::string out;
    PushCache(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (const LuaHostBox* box = ToBox(L, -1)) {
            if (box->id != 0) {
                const engine::Object* object = engine::ObjectDB::Find(box->id);
                out += fmt::format("{} {} id={}\n", box->cls->name(),
                                   object != nullptr ? object->name() : "(destroyed)", box->id);
            } else {
                out += fmt::format("{} {}\n", box->cls->name(), fmt::ptr(box->raw));
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

const char* CurrentFunctionName(lua_State* L) {
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar) != 0) {
        lua_getinfo(L, "n", &ar);
        if (ar.name != nullptr) {
            return ar.name;
        }
    }
    return "?";
}

void ArgumentError(lua_State* L, int index, const char* expected) {
    const char* function = CurrentFunctionName(L);
    const LuaHostBox* box = ToBox(L, index);
    throw LuaScriptError(
        fmt::format("bad argument #{} to '{}' ({} expected, got {})", index, function, expected,
                    box != nullptr ? box->cls->name().c_str() : luaL_typename(L, index)));
}

void PushBox(lua_State* L, const LuaClassInfo& cls, void* raw, engine::ObjectId id,
             std::shared_ptr<void> shared) {
    const LuaState* state = LuaState::current();
    const int metatable = state != nullptr ? state->classes().metatable(cls) : LUA_NOREF;
    // Checked before anything is pushed, so the throw leaves the stack as it was.
    if (metatable == LUA_NOREF) {
        throw LuaScriptError(fmt::format("class {} is not registered with scripts", cls.name()));
    }
    PushCache(L);
    PushCacheKey(L, raw, id);
    lua_rawget(L, -2);
    // The class must match too: an object and its first member can share an address, and then the
    // newer box takes over the cache entry.
    if (LuaHostBox* cached = ToBox(L, -1); cached != nullptr && cached->cls == &cls) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    void* memory = lua_newuserdata(L, sizeof(LuaHostBox));
    auto* box = new (memory) LuaHostBox();
    box->cls = &cls;
    box->raw = raw;
    box->id = id;
    box->shared = std::move(shared);
    lua_rawgeti(L, LUA_REGISTRYINDEX, metatable);
    lua_setmetatable(L, -2);
    PushCacheKey(L, raw, id);
    lua_pushvalue(L, -2);
    // The stack here is cache, box, key, box, so -4 is the cache; removing -2 afterwards leaves
    // just the box.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

LuaHostBox* ToBox(lua_State* L, int index) {
    // The size test comes first, so magic is never read past the end of a smaller userdata from
    // another library.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LuaHostBox)) {
        return nullptr;
    }
    auto* box = static_cast<LuaHostBox*>(lua_touserdata(L, index));
    return box->magic == LuaHostBox::kMagic ? box : nullptr;
}

void* CheckHost(lua_State* L, int index, const LuaClassInfo& cls) {
    if (lua_isnoneornil(L, index)) {
        return nullptr;
    }
    LuaHostBox* box = ToBox(L, index);
    if (box == nullptr || !box->cls->IsA(&cls)) {
        ArgumentError(L, index, cls.name().c_str());
    }
    // A box can outlive its object, so the id is looked up before raw is used.
    if (box->id != 0 && engine::ObjectDB::Find(box->id) == nullptr) {
        throw LuaScriptError(
            fmt::format("bad argument #{} ({} has been destroyed)", index, box->cls->name()));
    }
    return box->cls->CastTo(box->raw, &cls);
}

void PushVector(lua_State* L, const char* type, const float* values, int count) {
    static const char* const kFields[] = {"x", "y", "z", "w"};
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, -2, kFields[i]);
    }
    // The base script's type table is the metatable of its values.
    lua_getglobal(L, type);
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

void GetVector(lua_State* L, int index, const char* type, float* values, int count) {
    static const char* const kFields[] = {"x", "y", "z", "w"};
    if (!lua_istable(L, index)) {
        ArgumentError(L, index, type);
    }
    // Raw reads: no metamethod may run (and raise) while the host reads a value.
    for (int i = 0; i < count; ++i) {
        lua_pushstring(L, kFields[i]);
        lua_rawget(L, index);
        // A numeric string such as "1" is refused too, because the field's own type must be
        // number.
        if (lua_type(L, -1) != LUA_TNUMBER) {
            lua_pop(L, 1);
            ArgumentError(L, index, type);
        }
        values[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace luabind
