#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStack.h"

/// Calling C++ functions from Lua: arguments read from the stack, the result pushed, host
/// errors turned into Lua errors at the boundary (no C++ object is alive when the Lua error
/// is raised).
namespace luabind {

template <class T>
concept HasStack = requires(lua_State* L) {
    Stack<T>::Get(L, 1);
};

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

/// Reads parameter type A at index: host classes by reference come as pointers that must
/// not be nil.
template <class A>
decltype(auto) ReadArg(lua_State* L, int index) {
    using B = Bare<A>;
    if constexpr (std::is_same_v<B, lua_State*>) {
        return L;
    } else if constexpr (std::is_lvalue_reference_v<A> && std::is_class_v<B> && !HasStack<B>) {
        B* p = Stack<B*>::Get(L, index);
        if (p == nullptr) {
            ArgumentError(L, index, LuaClassOf<std::remove_const_t<B>>().name().c_str());
        }
        return std::ref(*p);
    } else {
        return Stack<B>::Get(L, index);
    }
}

template <class... A>
constexpr int RequiredCount() {
    constexpr bool optional[] = {kIsOptional<Bare<A>>..., false};
    int required = static_cast<int>(sizeof...(A));
    while (required > 0 && optional[required - 1]) {
        --required;
    }
    return required;
}

/// Raises "wrong number of arguments to 'f' (expected …, got …)"; out of line, off the hot path.
[[noreturn]] void ArgumentCountError(lua_State* L, int given, int least, int most);

/// Checks the argument count of a call whose arguments start at first.
template <class... A>
void CheckCount(lua_State* L, int first) {
    const int given = lua_gettop(L) - first + 1;
    constexpr int most = static_cast<int>(sizeof...(A));
    constexpr int least = RequiredCount<A...>();
    if (given < least || given > most) {
        ArgumentCountError(L, given, least, most);
    }
}

template <class R, class... A, class F, std::size_t... I>
int InvokeImpl(lua_State* L, int first, F& f, std::index_sequence<I...>) {
    CheckCount<A...>(L, first);
    // Braced initialisation reads the arguments left to right.
    std::tuple<decltype(ReadArg<A>(L, 0))...> args{ReadArg<A>(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
        std::apply(f, std::move(args));
        return 0;
    } else {
        Push(L, std::apply(f, std::move(args)));
        return 1;
    }
}

/// Calls f with parameters A... read from index first on; pushes its result.
template <class R, class... A, class F>
int Invoke(lua_State* L, int first, F&& f) {
    return InvokeImpl<R, A...>(L, first, f, std::index_sequence_for<A...>{});
}

/// Keeps a host error's message (past the failing frame) and records it as the last host
/// error.
void RecordHostError(const char* message);
/// Raises the kept message as a Lua error, with the script position.
int RaiseHostError(lua_State* L);

/// Runs body; a host exception becomes the Lua error message, recorded as the last host
/// error, and is raised only after body's frame is gone. Inline, so each thunk's body is
/// called directly (and usually inlined) on the hot path.
inline int Protected(lua_State* L, int (*body)(lua_State*)) {
    LuaState::ClearCurrentHostError();
    try {
        return body(L);
    } catch (const std::exception& e) {
        RecordHostError(e.what());
    }
    return RaiseHostError(L);
}

template <auto F>
struct FunctionThunk;

template <class R, class... A, R (*F)(A...)>
struct FunctionThunk<F> {
    static int Body(lua_State* L) { return Invoke<R, A...>(L, 1, F); }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

template <auto M>
struct MethodThunk;

template <class C, class R, class... A, R (C::*M)(A...)>
struct MethodThunk<M> {
    static int Body(lua_State* L) {
        C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError(fmt::format(
                "calling a method of {} on nil (use ':' to call methods)", LuaClassOf<C>().name()));
        }
        return Invoke<R, A...>(L, 2, [self](auto&&... args) -> R {
            return (self->*M)(std::forward<decltype(args)>(args)...);
        });
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

template <class C, class R, class... A, R (C::*M)(A...) const>
struct MethodThunk<M> {
    static int Body(lua_State* L) {
        const C* self = Stack<C*>::Get(L, 1);
        if (self == nullptr) {
            throw LuaScriptError(fmt::format(
                "calling a method of {} on nil (use ':' to call methods)", LuaClassOf<C>().name()));
        }
        return Invoke<R, A...>(L, 2, [self](auto&&... args) -> R {
            return (self->*M)(std::forward<decltype(args)>(args)...);
        });
    }
    static int Call(lua_State* L) { return Protected(L, &Body); }
};

}  // namespace luabind
