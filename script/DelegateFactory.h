#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaDelegate.h"

namespace engine {
class AsyncOperation;
class Camera;
class GameObject;
}  // namespace engine

/// The registry of delegate types that scripts fill by name, and the script-side
/// CreateDelegate / RemoveDelegate. A created delegate's entry calls a wrapper of the
/// script function (optionally bound to a script table); one function given twice with the
/// same table and form shares one wrapper. Main thread only.
///
/// Subsystems register their own delegate types from their binder, under the name scripts
/// use (the outer class's name, a dot, the type's name):
///
///     luabind::RegisterDelegateType<UIMsgbox::MsgboxCallback>("UIMsgbox.MsgboxCallback");
///
/// (DelegateFactory::Register is the same call; subsystems below the script host use the
/// luabind one.) docs/scripting.md lists the types and the calling convention.
class DelegateFactory {
public:
    using Action = engine::Delegate<void()>;
    /// The UI toolkit's own argument-less action (buttons, toggles' listeners).
    using UIAction = engine::Delegate<void()>;
    using PredicateInt = engine::Delegate<bool(int)>;
    using ActionInt = engine::Delegate<void(int)>;
    using ComparisonInt = engine::Delegate<int(int, int)>;
    /// The engine log's listener: condition, stack trace, severity (engine::LogType).
    using LogCallback = engine::Delegate<void(const std::string& condition,
                                              const std::string& stackTrace, engine::LogType type)>;
    using ActionGameObject = engine::Delegate<void(engine::GameObject*)>;
    using CameraCallback = engine::Delegate<void(engine::Camera*)>;
    using LowMemoryCallback = engine::Delegate<void()>;
    using ActionBool = engine::Delegate<void(bool)>;
    using FuncBool = engine::Delegate<bool()>;
    using ActionAsyncOperation =
        engine::Delegate<void(const std::shared_ptr<engine::AsyncOperation>&)>;
    /// Called before canvases render.
    using WillRenderCanvases = engine::Delegate<void()>;
    using FontTextureRebuildCallback = engine::Delegate<void()>;
    using AdvertisingIdentifierCallback = engine::Delegate<void(
        const std::string& advertisingId, bool trackingEnabled, const std::string& errorMsg)>;

    DelegateFactory() = delete;

    /// Registers the types above (once in the process; later calls do nothing). Any thread.
    static void Init();
    template <class D>
    static void Register(std::string name) {
        luabind::RegisterDelegateType<D>(std::move(name));
    }
    /// The registered type names.
    static std::vector<std::string> dict();
    static bool IsRegistered(std::string_view name);
    /// Forgets wrappers that are gone or whose function was released; returns how many are
    /// left. The script host's GC calls it.
    static size_t Refresh();

    /// A delegate of type D over func (and self, when given: the three-argument form),
    /// through the same wrapper map as scripts use. Empty when func is not valid.
    template <class D>
    static D CreateDelegate(const LuaFunction& func, const LuaTable* self = nullptr);
};

/// Registers the script table DelegateFactory: CreateDelegate(type, func [, self]) and
/// RemoveDelegate(obj, func | dg). Also runs DelegateFactory::Init.
void BindDelegateFactory(lua_State* L);

template <class D>
D DelegateFactory::CreateDelegate(const LuaFunction& func, const LuaTable* self) {
    LuaState* state = LuaState::current();
    if (state == nullptr || !func.isValid()) {
        return D();
    }
    lua_State* L = state->L();
    const int top = lua_gettop(L);
    func.ref().Push(L);
    if (self != nullptr) {
        self->ref().Push(L);
    }
    D result = luabind::MakeScriptDelegate<typename D::Signature>(
        luabind::GetDelegateWrapper(L, top + 1, self != nullptr ? top + 2 : 0, self != nullptr));
    lua_settop(L, top);
    return result;
}
