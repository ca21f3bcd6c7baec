#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaCall.h"
#include "engine/lua/LuaRef.h"

/// Script functions as host delegates (engine::Delegate<Sig>, util/Delegate.h). A script function,
/// optionally bound to a script table, becomes a wrapper; the entries of every delegate
/// made from the same function, table and calling form share that wrapper. Delegates go to
/// scripts as userdata (callable, combinable with + and -, # gives the entry count) and
/// come back from a delegate userdata, a plain function (made through the wrapper map) or
/// nil (the type's shared empty delegate). docs/scripting.md describes the whole bridge.
namespace luabind {

class DelegateWrapperMap;

/// A script function (and table) behind host delegate entries. Main thread only, except
/// destruction, which may happen anywhere (its references are then released at the next
/// frame).
class LuaDelegateWrapper {
public:
    /// References the function at funcIndex and, when withSelf, the table (or nil) at
    /// selfIndex. Use GetDelegateWrapper to share wrappers (map is where it is shared).
    LuaDelegateWrapper(lua_State* L, int funcIndex, int selfIndex, bool withSelf,
                       std::shared_ptr<DelegateWrapperMap> map = nullptr);
    ~LuaDelegateWrapper();
    LuaDelegateWrapper(const LuaDelegateWrapper&) = delete;
    LuaDelegateWrapper& operator=(const LuaDelegateWrapper&) = delete;

    /// Made by the three-argument form: passes the table (even nil) before the arguments.
    bool withSelf() const { return m_withSelf; }
    /// The function's reference was released (or its state closed): calls do nothing.
    bool isReleased() const { return !m_func.isValid(); }
    /// Whether this wrapper was made for the function at index (an absolute index).
    bool Holds(lua_State* L, int funcIndex) const;
    /// From now on the wrapper calls nothing and is no longer shared; the references' slots
    /// are freed at the next frame's deferred release. Only the function, or with withTable
    /// the table too.
    void ScheduleRelease(bool withTable);

    /// Calls the function protected with (self,) args. A script error is logged with its
    /// stack trace (and the last host error as its cause); a result of the wrong kind is
    /// logged; both give R's zero value.
    template <class R, class... A>
    R Call(const A&... args) const;

private:
    static void PushArgsFailed(const char* what);
    void ReportCallError(lua_State* L, int top) const;
    /// Logs a result of the wrong kind (the result check's script error).
    void ReportWrongResult(lua_State* L, int index, int expectedType) const;

    LuaFunction m_func;
    LuaTable m_self;
    // The state's map outlives its state while a wrapper is left: wrappers may die anywhere.
    std::shared_ptr<DelegateWrapperMap> m_map;
    bool m_withSelf;
    const void* m_funcKey;
    const void* m_selfKey;
};

/// The running thread of a script-side delegate call (dg(...)), on which wrappers call their
/// functions; otherwise they call on the state's main thread. Set only inside that call.
inline thread_local lua_State* t_delegateCaller = nullptr;

/// The wrapper for (function, table, form): an existing one of the current state's map that
/// still holds its function, else a new one recorded there. selfIndex 0: none.
std::shared_ptr<LuaDelegateWrapper> GetDelegateWrapper(lua_State* L, int funcIndex, int selfIndex,
                                                       bool withSelf);
/// Drops entries of the current state's map whose wrappers are gone or released; returns how
/// many remain.
size_t RefreshDelegateWrappers();

/// The entry function of a script wrapper's delegate entries: tells them from host entries.
template <class Sig>
struct ScriptCall;
template <class R, class... A>
struct ScriptCall<R(A...)> {
    LuaDelegateWrapper* wrapper;  ///< kept alive by the entry's target
    R operator()(A... args) const { return wrapper->template Call<R>(args...); }
};

template <class Sig>
struct EmptyCall;
template <class R, class... A>
struct EmptyCall<R(A...)> {
    R operator()(A...) const { return R(); }
};

/// The target that marks the entry of every type's shared empty delegate.
const std::shared_ptr<void>& EmptyDelegateTarget();

/// The type's shared empty delegate: one entry that does nothing and gives R's zero value
/// (0 or false).
template <class Sig>
const engine::Delegate<Sig>& EmptyDelegate() {
    static const auto* s_empty = new engine::Delegate<Sig>(
        typename engine::Delegate<Sig>::Function(EmptyCall<Sig>{}), EmptyDelegateTarget());
    return *s_empty;
}
template <class Sig>
bool IsEmptyDelegate(const engine::Delegate<Sig>& d) {
    return d.entries().size() == 1 && d.entries().front().target == EmptyDelegateTarget();
}

/// A delegate whose one entry calls the wrapper.
template <class Sig>
engine::Delegate<Sig> MakeScriptDelegate(const std::shared_ptr<LuaDelegateWrapper>& wrapper) {
    return engine::Delegate<Sig>(
        typename engine::Delegate<Sig>::Function(ScriptCall<Sig>{wrapper.get()}),
        std::static_pointer_cast<void>(wrapper));
}
/// The wrapper behind an entry, or nullptr for a host entry.
template <class Sig>
LuaDelegateWrapper* WrapperOf(const typename engine::Delegate<Sig>::Entry& entry) {
    const auto* call = entry.function.template target<ScriptCall<Sig>>();
    return call != nullptr ? call->wrapper : nullptr;
}

/// The name of delegate boxes whose signature no registered type names yet.
const std::string& UnnamedDelegateName();

/// The class record of engine::Delegate<Sig> boxes: named after the first type registered for Sig.
template <class Sig>
LuaClassInfo& DelegateClass() {
    static LuaClassInfo& s_info = []() -> LuaClassInfo& {
        LuaClassInfo& info = LuaClassOf<engine::Delegate<Sig>>();
        info.DescribeProvisional(UnnamedDelegateName());
        return info;
    }();
    return s_info;
}

/// The metamethods of one delegate type's boxes.
struct DelegateOps {
    lua_CFunction call;
    lua_CFunction add;
    lua_CFunction remove;
    lua_CFunction len;
    lua_CFunction eq;
};
/// Pushes the boxed value (raw points to a Delegate of cls's type; shared owns it or is null),
/// making the type's metatable in the current state the first time.
void PushDelegateBox(lua_State* L, const LuaClassInfo& cls, const DelegateOps& ops, void* raw,
                     std::shared_ptr<void> shared);

template <class Sig>
struct DelegateBinding;

template <class Sig>
void PushDelegate(lua_State* L, const engine::Delegate<Sig>& d) {
    if (d.empty()) {
        lua_pushnil(L);
        return;
    }
    const LuaClassInfo& cls = DelegateClass<Sig>();
    const DelegateOps& ops = DelegateBinding<Sig>::kOps;
    if (IsEmptyDelegate(d)) {
        // One box for the shared empty delegate: it is the same value to scripts every time.
        PushDelegateBox(L, cls, ops, const_cast<engine::Delegate<Sig>*>(&EmptyDelegate<Sig>()),
                        nullptr);
        return;
    }
    auto copy = std::make_shared<engine::Delegate<Sig>>(d);
    void* raw = copy.get();
    PushDelegateBox(L, cls, ops, raw, std::move(copy));
}

/// The delegate box at index, or nullptr when the value is not a engine::Delegate<Sig>.
template <class Sig>
const engine::Delegate<Sig>* ToDelegate(lua_State* L, int index) {
    const LuaHostBox* box = ToBox(L, index);
    if (box == nullptr || box->cls != &DelegateClass<Sig>()) {
        return nullptr;
    }
    return static_cast<const engine::Delegate<Sig>*>(box->raw);
}

/// A delegate from a script value: a delegate box of this type, a function (made through
/// the wrapper map, two-argument form) or nil (the shared empty delegate).
template <class Sig>
engine::Delegate<Sig> GetDelegate(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return EmptyDelegate<Sig>();
        case LUA_TFUNCTION:
            return MakeScriptDelegate<Sig>(GetDelegateWrapper(L, index, 0, false));
        default:
            if (const engine::Delegate<Sig>* d = ToDelegate<Sig>(L, index)) {
                return *d;
            }
            ArgumentError(L, index, DelegateClass<Sig>().name().c_str());
    }
}

template <class R, class... A>
struct Stack<engine::Delegate<R(A...)>> {
    static void Push(lua_State* L, const engine::Delegate<R(A...)>& d) { PushDelegate(L, d); }
    static engine::Delegate<R(A...)> Get(lua_State* L, int index) {
        return GetDelegate<R(A...)>(L, index);
    }
};

/// The metamethods, per signature; host errors raise after their frame is gone (Protected).
template <class R, class... A>
struct DelegateBinding<R(A...)> {
    using Sig = R(A...);
    using D = engine::Delegate<Sig>;

    static const D& Self(lua_State* L) {
        const D* d = ToDelegate<Sig>(L, 1);
        if (d == nullptr) {
            ArgumentError(L, 1, DelegateClass<Sig>().name().c_str());
        }
        return *d;
    }
    // dg(...): invokes the delegate as the host would, on the calling thread (a coroutine's,
    // when called from one) rather than the main thread.
    struct CallerScope {
        explicit CallerScope(lua_State* L) : previous(t_delegateCaller) { t_delegateCaller = L; }
        ~CallerScope() { t_delegateCaller = previous; }
        CallerScope(const CallerScope&) = delete;
        CallerScope& operator=(const CallerScope&) = delete;
        lua_State* previous;
    };
    static int CallBody(lua_State* L) {
        const CallerScope scope(L);
        return Invoke<R, A...>(L, 2, Self(L));
    }
    // a + b: entries of both, in order; a function operand is made into a delegate, nil adds
    // nothing.
    static int AddBody(lua_State* L) {
        D result = lua_isnil(L, 1) ? D() : GetDelegate<Sig>(L, 1);
        if (!lua_isnil(L, 2)) {
            result += GetDelegate<Sig>(L, 2);
        }
        PushDelegate(L, result);
        return 1;
    }
    // RemoveDelegate(obj, func | dg), also obj - x: what remains of obj.
    static int RemoveBody(lua_State* L) {
        if (lua_isnoneornil(L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        D result = Self(L);
        if (lua_type(L, 2) == LUA_TFUNCTION) {
            for (const auto& entry : result.entries()) {
                LuaDelegateWrapper* wrapper = WrapperOf<Sig>(entry);
                if (wrapper != nullptr && wrapper->Holds(L, 2)) {
                    wrapper->ScheduleRelease(false);
                    result.RemoveTarget(wrapper);
                    break;
                }
            }
        } else if (const D* dg = ToDelegate<Sig>(L, 2)) {
            LuaDelegateWrapper* removed =
                dg->empty() ? nullptr : WrapperOf<Sig>(dg->entries().back());
            if (removed == nullptr) {
                result.Remove(*dg);
            } else if (result.RemoveTarget(removed)) {
                removed->ScheduleRelease(true);
            }
        } else if (!lua_isnoneornil(L, 2)) {
            ArgumentError(L, 2, DelegateClass<Sig>().name().c_str());
        }
        PushDelegate(L, result);
        return 1;
    }
    static int LenBody(lua_State* L) {
        lua_pushnumber(L, static_cast<lua_Number>(Self(L).entries().size()));
        return 1;
    }
    // Equal when both list the same entries by target.
    static int EqBody(lua_State* L) {
        const D* a = ToDelegate<Sig>(L, 1);
        const D* b = ToDelegate<Sig>(L, 2);
        bool equal = a != nullptr && b != nullptr && a->entries().size() == b->entries().size();
        for (size_t i = 0; equal && a != b && i < a->entries().size(); ++i) {
            const void* target = a->entries()[i].target.get();
            equal = target != nullptr && target == b->entries()[i].target.get();
        }
        lua_pushboolean(L, equal ? 1 : 0);
        return 1;
    }

    static int Call(lua_State* L) { return Protected(L, &CallBody); }
    static int Add(lua_State* L) { return Protected(L, &AddBody); }
    static int Remove(lua_State* L) { return Protected(L, &RemoveBody); }
    static int Len(lua_State* L) { return Protected(L, &LenBody); }
    static int Eq(lua_State* L) { return Protected(L, &EqBody); }

    static constexpr DelegateOps kOps{&Call, &Add, &Remove, &Len, &Eq};
};

/// A delegate type that scripts name in DelegateFactory.CreateDelegate.
struct LuaDelegateType {
    std::string name;
    const LuaClassInfo* cls = nullptr;
    /// Pushes a new delegate over the wrapper for (func, self, form).
    void (*create)(lua_State* L, int funcIndex, int selfIndex, bool withSelf) = nullptr;
    /// Pushes the type's shared empty delegate.
    void (*pushEmpty)(lua_State* L) = nullptr;
};

template <class Sig>
void CreateScriptDelegate(lua_State* L, int funcIndex, int selfIndex, bool withSelf) {
    PushDelegate(L, MakeScriptDelegate<Sig>(GetDelegateWrapper(L, funcIndex, selfIndex, withSelf)));
}
template <class Sig>
void PushEmptyDelegate(lua_State* L) {
    PushDelegate(L, EmptyDelegate<Sig>());
}

/// Registers a type by name, once for the process: a name keeps the first type given it.
/// Thread-safe, as are the look-ups.
void AddDelegateType(LuaDelegateType type);
/// The type of that name, or nullptr; a type stays as registered for the process's life.
const LuaDelegateType* FindDelegateType(std::string_view name);
/// Registered names in order.
std::vector<std::string> DelegateTypeNames();

/// Registers the delegate type D (a engine::Delegate<Sig>) under name, for CreateDelegate. Several
/// names may share a signature; the first one names the signature's boxes in messages.
/// Subsystems call it from their binder.
template <class D>
void RegisterDelegateType(std::string name) {
    using Sig = typename D::Signature;
    LuaClassInfo& cls = DelegateClass<Sig>();
    cls.Describe(name);
    AddDelegateType({std::move(name), &cls, &CreateScriptDelegate<Sig>, &PushEmptyDelegate<Sig>});
}

/// Sets the value at the dotted path scriptName in L to that name, so that scripts name a
/// delegate type where they find its class: DelegateFactory.CreateDelegate(
/// GameNet.TcpClient.PostReceiveBytes, f).
void PutDelegateTypeName(lua_State* L, std::string_view scriptName);

/// RegisterDelegateType under scriptName, reachable in L at that path (PutDelegateTypeName).
template <class D>
void BindDelegateType(lua_State* L, std::string scriptName) {
    PutDelegateTypeName(L, scriptName);
    RegisterDelegateType<D>(std::move(scriptName));
}

template <class R, class... A>
R LuaDelegateWrapper::Call(const A&... args) const {
    LuaState* state = LuaState::current();
    if (state == nullptr || !m_func.isValid()) {
        return R();
    }
    lua_State* L = t_delegateCaller != nullptr ? t_delegateCaller : state->L();
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->tracebackRef());
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_func.ref().ref());  // valid: checked above
    if (m_withSelf) {
        m_self.ref().Push(L);
    }
    try {
        (luabind::Push(L, args), ...);
    } catch (const std::exception& e) {
        lua_settop(L, top);
        PushArgsFailed(e.what());
        return R();
    }
    const int nargs = static_cast<int>(sizeof...(A)) + (m_withSelf ? 1 : 0);
    state->ClearLastHostError();
    if (lua_pcall(L, nargs, std::is_void_v<R> ? 0 : 1, top + 1) != 0) {
        ReportCallError(L, top);
        return R();
    }
    if constexpr (std::is_void_v<R>) {
        lua_settop(L, top);
    } else {
        R result{};
        [[maybe_unused]] const int type = lua_type(L, -1);
        if constexpr (std::is_same_v<R, bool>) {
            if (type == LUA_TBOOLEAN) {
                result = lua_toboolean(L, -1) != 0;
            } else {
                ReportWrongResult(L, -1, LUA_TBOOLEAN);
            }
        } else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>) {
            if (type == LUA_TNUMBER) {
                const lua_Number n = lua_tonumber(L, -1);
                if constexpr (std::is_integral_v<R>) {
                    result = Stack<R>::FromNumber(n);
                } else if constexpr (std::is_enum_v<R>) {
                    result = static_cast<R>(Stack<std::underlying_type_t<R>>::FromNumber(n));
                } else {
                    result = static_cast<R>(n);
                }
            } else {
                ReportWrongResult(L, -1, LUA_TNUMBER);
            }
        } else {
            try {
                result = luabind::Get<R>(L, -1);
            } catch (const std::exception& e) {
                LuaState::ReportScriptError(fmt::format("delegate result: {}", e.what()));
            }
        }
        lua_settop(L, top);
        return result;
    }
}

}  // namespace luabind
