#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/log/Log.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"

/// A registry reference to a script value, taken in the state current on this thread. Release
/// is harmless twice, from any thread (other threads' releases wait for the state's next
/// frame), and after the state closed; a reference used after its state closed does nothing.
class LuaRef {
public:
    LuaRef() = default;
    /// References the value at index of L (any thread of the state) and leaves it there.
    LuaRef(lua_State* L, int index);
    ~LuaRef() { Release(); }
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    LuaRef(LuaRef&& other) noexcept { *this = std::move(other); }
    LuaRef& operator=(LuaRef&& other) noexcept;

    bool isValid() const { return m_ref != LUA_NOREF && m_anchor && m_anchor->isOpen(); }
    int ref() const { return m_ref; }
    /// Pushes the value (nil when the reference is gone) onto the state's main thread.
    bool Push(lua_State* L) const;
    void Release();
    /// Drops the reference now and frees its registry slot at the next frame's deferred
    /// release, so nothing this frame can reuse the slot while a caller may still name it.
    void DeferRelease();

private:
    std::shared_ptr<LuaStateAnchor> m_anchor;
    int m_ref = LUA_NOREF;
};

/// A script function held by the host.
class LuaFunction {
public:
    LuaFunction() = default;
    LuaFunction(lua_State* L, int index) : m_ref(L, index) {}

    bool isValid() const { return m_ref.isValid(); }
    const LuaRef& ref() const { return m_ref; }
    void Release() { m_ref.Release(); }
    void DeferRelease() { m_ref.DeferRelease(); }

    /// Calls the function protected. A script error is logged with its stack trace (and the
    /// last host error as its cause) and answers false. Results are ignored.
    template <class... Args>
    bool Call(Args&&... args) const {
        LuaState* state = LuaState::current();
        if (state == nullptr || !isValid()) {
            return false;
        }
        const int top = lua_gettop(state->L());
        const bool ok = PushAndCall(*state, 0, std::forward<Args>(args)...);
        lua_settop(state->L(), top);
        return ok;
    }

    /// Calls and reads one result as R; std::nullopt on a script error or a result of the
    /// wrong kind (both logged).
    template <class R, class... Args>
    std::optional<R> Invoke(Args&&... args) const {
        LuaState* state = LuaState::current();
        if (state == nullptr || !isValid()) {
            return std::nullopt;
        }
        lua_State* L = state->L();
        const int top = lua_gettop(L);
        std::optional<R> result;
        if (PushAndCall(*state, 1, std::forward<Args>(args)...)) {
            try {
                result = luabind::Get<R>(L, -1);
            } catch (const std::exception& e) {
                engine::Log::Error("script call result: {}", e.what());
            }
        }
        lua_settop(L, top);
        return result;
    }

    static void ReportError(LuaState& state, const std::string& error);

private:
    // Pushes the function and the arguments and calls it; on success its nresults results
    // are on the stack. Failures are logged; the caller restores the stack.
    template <class... Args>
    bool PushAndCall(LuaState& state, int nresults, Args&&... args) const {
        lua_State* L = state.L();
        m_ref.Push(L);
        try {
            (luabind::Push(L, std::forward<Args>(args)), ...);
        } catch (const std::exception& e) {
            engine::Log::Error("script call: {}", e.what());
            return false;
        }
        std::string error;
        if (!state.PCall(static_cast<int>(sizeof...(Args)), nresults, &error)) {
            ReportError(state, error);
            return false;
        }
        return true;
    }

    LuaRef m_ref;
};

/// A script table held by the host.
class LuaTable {
public:
    LuaTable() = default;
    LuaTable(lua_State* L, int index) : m_ref(L, index) {}

    bool isValid() const { return m_ref.isValid(); }
    const LuaRef& ref() const { return m_ref; }
    void Release() { m_ref.Release(); }
    void DeferRelease() { m_ref.DeferRelease(); }

    /// Reads a field without running metamethods that could raise; std::nullopt when it is
    /// missing or of another kind.
    template <class T>
    std::optional<T> Get(const char* key) const {
        LuaState* state = LuaState::current();
        if (state == nullptr || !isValid()) {
            return std::nullopt;
        }
        lua_State* L = state->L();
        const int top = lua_gettop(L);
        m_ref.Push(L);
        lua_pushstring(L, key);
        lua_rawget(L, -2);
        std::optional<T> value;
        if (!lua_isnil(L, -1)) {
            try {
                value = luabind::Get<T>(L, -1);
            } catch (const LuaScriptError&) {
            }
        }
        lua_settop(L, top);
        return value;
    }
    template <class T>
    void Set(const char* key, T&& value) const {
        LuaState* state = LuaState::current();
        if (state == nullptr || !isValid()) {
            return;
        }
        lua_State* L = state->L();
        const int top = lua_gettop(L);
        m_ref.Push(L);
        lua_pushstring(L, key);
        try {
            luabind::Push(L, std::forward<T>(value));
        } catch (const std::exception& e) {
            // A value scripts cannot hold (its class is not bound) leaves the field unset.
            engine::Log::Error("script table field {}: {}", key, e.what());
            lua_settop(L, top);
            return;
        }
        lua_rawset(L, -3);
        lua_settop(L, top);
    }

private:
    LuaRef m_ref;
};

namespace luabind {

template <>
struct Stack<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& f) { f.ref().Push(L); }
    static LuaFunction Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) {
            return {};
        }
        if (lua_type(L, index) != LUA_TFUNCTION) {
            ArgumentError(L, index, "function");
        }
        return LuaFunction(L, index);
    }
};

template <>
struct Stack<LuaTable> {
    static void Push(lua_State* L, const LuaTable& t) { t.ref().Push(L); }
    static LuaTable Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) {
            return {};
        }
        if (lua_type(L, index) != LUA_TTABLE) {
            ArgumentError(L, index, "table");
        }
        return LuaTable(L, index);
    }
};

}  // namespace luabind
