/*
 * Turns script functions into engine delegates chosen by type name. The type registry is filled
 * once for the process, then CreateDelegate looks a name up in it and lets the type found build
 * the delegate on the Lua stack. RemoveDelegate needs no name, since it finds the removal function
 * through the object's own metatable. BindDelegateFactory fills the registry before it publishes
 * the script table, so the names exist by the first script call.
 */
#include "script/DelegateFactory.h"

#include <mutex>

#include "engine/lua/LuaClass.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"

namespace {

// DelegateFactory.CreateDelegate(type, func [, self])
int CreateBody(lua_State* L) {
    const int given = lua_gettop(L);
    if (given < 2 || given > 3) {
        throw LuaScriptError(fmt::format(
            "wrong number of arguments to 'CreateDelegate' (expected 2 to 3, got {})", given));
    }
    const std::string_view name = luabind::Get<std::string_view>(L, 1);
    const luabind::LuaDelegateType* type = luabind::FindDelegateType(name);
    if (type == nullptr) {
        throw LuaScriptError(fmt::format("Delegate {} not register", name));
    }
    // A nil function gives the type's empty delegate, and the third argument is then not checked.
    if (lua_isnil(L, 2)) {
        type->pushEmpty(L);
        return 1;
    }
    if (lua_type(L, 2) != LUA_TFUNCTION) {
        luabind::ArgumentError(L, 2, "function");
    }
    // The form follows the number of arguments, not their values: CreateDelegate("Action", f, nil)
    // still makes the form with self, with nil as self, while CreateDelegate("Action", f) makes
    // the one without.
    const bool withSelf = given == 3;
    if (withSelf && !lua_isnil(L, 3) && !lua_istable(L, 3)) {
        luabind::ArgumentError(L, 3, "table");
    }
    // Index 0 means there is no self on the stack.
    type->create(L, 2, withSelf ? 3 : 0, withSelf);
    return 1;
}

// CreateBody reports errors by throwing C++ exceptions, so Lua is given this entry, which runs it
// through luabind::Protected.
int Create(lua_State* L) {
    return luabind::Protected(L, &CreateBody);
}

// DelegateFactory.RemoveDelegate(obj, func | dg): the delegate type's own removal, which
// every delegate box's metatable carries. Nothing with a destructor lives in this frame.
int Remove(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    if (luaL_getmetafield(L, 1, "__remove") == 0) {
        return luaL_argerror(L, 1, "delegate expected");
    }
    // The stack is obj, func, __remove here. The insert makes it __remove, obj, func, the order
    // lua_call needs, and lua_settop then pads an omitted func with nil or drops extra arguments,
    // so two arguments are passed each time.
    lua_insert(L, 1);
    lua_settop(L, 3);
    lua_call(L, 2, 1);
    return 1;
}

}  // namespace

void DelegateFactory::Init() {
    // The names are a type registry for the whole process: filled once, by whichever
    // client's thread comes first.
    static std::once_flag s_once;
    // A second thread that arrives during the first registration waits here until it is done, so
    // Init never returns with the list half filled.
    std::call_once(s_once, [] {
        Register<Action>("Action");
        Register<UIAction>("UIAction");
        Register<PredicateInt>("Predicate<int>");
        Register<ActionInt>("Action<int>");
        Register<ComparisonInt>("Comparison<int>");
        Register<LogCallback>("Application.LogCallback");
        Register<ActionGameObject>("Action<GameObject>");
        Register<CameraCallback>("Camera.CameraCallback");
        Register<LowMemoryCallback>("Application.LowMemoryCallback");
        Register<ActionBool>("Action<bool>");
        Register<FuncBool>("Func<bool>");
        Register<ActionAsyncOperation>("Action<AsyncOperation>");
        Register<WillRenderCanvases>("Canvas.WillRenderCanvases");
        Register<FontTextureRebuildCallback>("Font.FontTextureRebuildCallback");
        Register<AdvertisingIdentifierCallback>("Application.AdvertisingIdentifierCallback");
    });
}

std::vector<std::string> DelegateFactory::dict() {
    return luabind::DelegateTypeNames();
}

bool DelegateFactory::IsRegistered(std::string_view name) {
    return luabind::FindDelegateType(name) != nullptr;
}

size_t DelegateFactory::Refresh() {
    return luabind::RefreshDelegateWrappers();
}

void BindDelegateFactory(lua_State* L) {
    DelegateFactory::Init();
    LuaClass<DelegateFactory>(L, "DelegateFactory")
        .StaticRaw("CreateDelegate", &Create)
        .StaticRaw("RemoveDelegate", &Remove)
        .End();
}
