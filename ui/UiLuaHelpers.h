#pragma once

#include <type_traits>
#include <utility>

#include "engine/lua/LuaDelegate.h"

namespace luafield {

template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

}  // namespace luafield

/// A public field of a host class as a script property: GetMember<&C::field> and
/// SetMember<&C::field> for LuaClass::Property.
template <auto Field>
typename luafield::MemberOf<decltype(Field)>::Type GetMember(
    const typename luafield::MemberOf<decltype(Field)>::Class& object) {
    return object.*Field;
}
template <auto Field>
void SetMember(typename luafield::MemberOf<decltype(Field)>::Class& object,
               typename luafield::MemberOf<decltype(Field)>::Type value) {
    object.*Field = std::move(value);
}

/// A field of the current client reached through its static accessor (a function returning a
/// reference) as a static script property: GetAt<&C::field> and SetAt<&C::field>.
template <auto Field>
std::remove_cvref_t<decltype(Field())> GetAt() {
    return Field();
}
template <auto Field>
void SetAt(std::remove_cvref_t<decltype(Field())> value) {
    Field() = std::move(value);
}

/// Registers the delegate type D under name in the process's registry the first time (every
/// client's binder calls this; the registry is filled once) and puts the name in this state.
template <class D>
void BindDelegateTypeOnce(lua_State* L, const char* name) {
    static const bool s_registered = [name] {
        luabind::RegisterDelegateType<D>(name);
        return true;
    }();
    (void)s_registered;
    luabind::PutDelegateTypeName(L, name);
}
