#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Object.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTypes.h"

/// Moving values between C++ and the Lua stack. Get throws LuaScriptError for a script
/// value of the wrong kind; the binding boundary turns it into a Lua error.
namespace luabind {

/// The name the running function was called by, for error messages; "?" when Lua knows none.
const char* CurrentFunctionName(lua_State* L);

/// "bad argument #2 to 'SetActive' (boolean expected, got string)" style message.
[[noreturn]] void ArgumentError(lua_State* L, int index, const char* expected);

/// Boxes and the object cache.
void PushBox(lua_State* L, const LuaClassInfo& cls, void* raw, engine::ObjectId id,
             std::shared_ptr<void> shared);
/// The box at index, or nullptr when the value is not a host value.
LuaHostBox* ToBox(lua_State* L, int index);
/// The pointer at index as cls (or one of its subclasses); nullptr for nil. Throws for other
/// values, for a value of another class, and for a destroyed engine object.
void* CheckHost(lua_State* L, int index, const LuaClassInfo& cls);

/// CheckHost, with a fast path for a live box of exactly cls (the usual self and argument).
inline void* CheckHostFast(lua_State* L, int index, const LuaClassInfo& cls) {
    // Two API calls: lua_touserdata is null for anything but userdata, and lua_objlen is 0 for
    // light userdata, so only a full userdata of a box's size passes.
    const auto* box = static_cast<const LuaHostBox*>(lua_touserdata(L, index));
    if (box != nullptr && lua_objlen(L, index) == sizeof(LuaHostBox)) {
        if (box->magic == LuaHostBox::kMagic && box->cls == &cls &&
            (box->id == 0 || engine::ObjectDB::Find(box->id) != nullptr)) {
            return box->raw;
        }
    }
    return CheckHost(L, index, cls);
}

/// Forgets the cached boxes of destroyed engine objects.
void DropDestroyedObjects(lua_State* L);
/// One line per host value scripts hold: class, name or address, and id.
std::string DumpObjects(lua_State* L);

template <class T>
const LuaClassInfo& ClassFor(const T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        // The most derived class registered in this state, so scripts see the object's own
        // members.
        if (p != nullptr) {
            if (const LuaState* state = LuaState::current()) {
                if (const LuaClassInfo* info =
                        state->classes().FindType(std::type_index(typeid(*p)))) {
                    return *info;
                }
            }
        }
    }
    return LuaClassOf<std::remove_const_t<T>>();
}

template <class T>
void* RawOf(T* p, const LuaClassInfo& cls) {
    // The box keeps a pointer to the class it names; for the most derived class that is
    // the object's own type.
    auto* mutablePointer = const_cast<std::remove_const_t<T>*>(p);
    if constexpr (std::is_polymorphic_v<T>) {
        if (&cls != &LuaClassOf<std::remove_const_t<T>>()) {
            return dynamic_cast<void*>(mutablePointer);
        }
    }
    return static_cast<void*>(mutablePointer);
}

template <class T, class = void>
struct Stack;

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
    static bool Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TBOOLEAN) {
            ArgumentError(L, index, "boolean");
        }
        return lua_toboolean(L, index) != 0;
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) {
            ArgumentError(L, index, "number");
        }
        return FromNumber(lua_tonumber(L, index));
    }
    /// Truncation toward zero, clamped so a huge number cannot overflow the cast; NaN is 0.
    static T FromNumber(lua_Number n) {
        if (!(n == n)) {
            return 0;
        }
        if (n <= static_cast<lua_Number>(std::numeric_limits<T>::min())) {
            return std::numeric_limits<T>::min();
        }
        if (n >= static_cast<lua_Number>(std::numeric_limits<T>::max())) {
            return std::numeric_limits<T>::max();
        }
        return static_cast<T>(n);
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) {
            ArgumentError(L, index, "number");
        }
        return static_cast<T>(lua_tonumber(L, index));
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        return static_cast<T>(Stack<std::underlying_type_t<T>>::Get(L, index));
    }
};

template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    /// Valid while the value stays on the stack.
    static std::string_view Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TSTRING) {
            ArgumentError(L, index, "string");
        }
        size_t size = 0;
        const char* data = lua_tolstring(L, index, &size);
        return {data, size};
    }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static std::string Get(lua_State* L, int index) {
        return std::string(Stack<std::string_view>::Get(L, index));
    }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* value) {
        value != nullptr ? lua_pushstring(L, value) : lua_pushnil(L);
    }
};

template <>
struct Stack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

/// Byte arrays travel as one Lua string.
template <>
struct Stack<std::vector<uint8_t>> {
    static void Push(lua_State* L, const std::vector<uint8_t>& value) {
        lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
    }
    static std::vector<uint8_t> Get(lua_State* L, int index) {
        const std::string_view s = Stack<std::string_view>::Get(L, index);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
};

/// Other vectors travel as Lua arrays (1-based tables).
template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T>& value) {
        lua_createtable(L, static_cast<int>(value.size()), 0);
        for (size_t i = 0; i < value.size(); ++i) {
            Stack<T>::Push(L, value[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    static std::vector<T> Get(lua_State* L, int index) {
        if (!lua_istable(L, index)) {
            ArgumentError(L, index, "table");
        }
        const int absolute = index > 0 ? index : lua_gettop(L) + index + 1;
        std::vector<T> out;
        const size_t count = lua_objlen(L, absolute);
        out.reserve(count);
        for (size_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, absolute, static_cast<int>(i));
            try {
                out.push_back(Stack<T>::Get(L, -1));
            } catch (...) {
                lua_pop(L, 1);
                throw;
            }
            lua_pop(L, 1);
        }
        return out;
    }
};

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& value) {
        value ? Stack<T>::Push(L, *value) : lua_pushnil(L);
    }
    static std::optional<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) {
            return std::nullopt;
        }
        return Stack<T>::Get(L, index);
    }
};

/// Registered host classes by pointer: engine objects are held by id.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void Push(lua_State* L, T* value) {
        if (value == nullptr) {
            lua_pushnil(L);
            return;
        }
        const LuaClassInfo& cls = ClassFor(value);
        engine::ObjectId id = 0;
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            id = value->instanceId();
        }
        PushBox(L, cls, RawOf(value, cls), id, nullptr);
    }
    static T* Get(lua_State* L, int index) {
        return static_cast<T*>(CheckHostFast(L, index, LuaClassOf<std::remove_const_t<T>>()));
    }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& value) {
        if (!value) {
            lua_pushnil(L);
            return;
        }
        const LuaClassInfo& cls = ClassFor(value.get());
        engine::ObjectId id = 0;
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            id = value->instanceId();
        }
        PushBox(
            L, cls, RawOf(value.get(), cls), id,
            std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(value)));
    }
    static std::shared_ptr<T> Get(lua_State* L, int index) {
        T* raw = static_cast<T*>(CheckHost(L, index, LuaClassOf<std::remove_const_t<T>>()));
        if (raw == nullptr) {
            return nullptr;
        }
        LuaHostBox* box = ToBox(L, index);
        // Shares ownership with the box when it owns the value; engine objects held by id
        // come back as non-owning pointers.
        return box->shared ? std::shared_ptr<T>(box->shared, raw)
                           : std::shared_ptr<T>(std::shared_ptr<T>{}, raw);
    }
};

/// Value types of the base script: tables with x, y, z, w fields and the type's metatable.
void PushVector(lua_State* L, const char* type, const float* values, int count);
void GetVector(lua_State* L, int index, const char* type, float* values, int count);

template <>
struct Stack<glm::vec2> {
    static void Push(lua_State* L, const glm::vec2& v) { PushVector(L, "Vector2", &v.x, 2); }
    static glm::vec2 Get(lua_State* L, int index) {
        glm::vec2 v;
        GetVector(L, index, "Vector2", &v.x, 2);
        return v;
    }
};
template <>
struct Stack<glm::vec3> {
    static void Push(lua_State* L, const glm::vec3& v) { PushVector(L, "Vector3", &v.x, 3); }
    static glm::vec3 Get(lua_State* L, int index) {
        glm::vec3 v;
        GetVector(L, index, "Vector3", &v.x, 3);
        return v;
    }
};
template <>
struct Stack<glm::vec4> {
    static void Push(lua_State* L, const glm::vec4& v) { PushVector(L, "Vector4", &v.x, 4); }
    static glm::vec4 Get(lua_State* L, int index) {
        glm::vec4 v;
        GetVector(L, index, "Vector4", &v.x, 4);
        return v;
    }
};
template <>
struct Stack<glm::quat> {
    static void Push(lua_State* L, const glm::quat& q) {
        const float values[4] = {q.x, q.y, q.z, q.w};
        PushVector(L, "Quaternion", values, 4);
    }
    static glm::quat Get(lua_State* L, int index) {
        float values[4];
        GetVector(L, index, "Quaternion", values, 4);
        return glm::quat(values[3], values[0], values[1], values[2]);
    }
};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
void Push(lua_State* L, T&& value) {
    if constexpr (std::is_pointer_v<Bare<T>> && !std::is_same_v<Bare<T>, const char*>) {
        Stack<Bare<T>>::Push(L, value);
    } else if constexpr (std::is_array_v<std::remove_reference_t<T>>) {
        Stack<const char*>::Push(L, value);
    } else {
        Stack<Bare<T>>::Push(L, std::forward<T>(value));
    }
}

template <class T>
Bare<T> Get(lua_State* L, int index) {
    return Stack<Bare<T>>::Get(L, index);
}

}  // namespace luabind
