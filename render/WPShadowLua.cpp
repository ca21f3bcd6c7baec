/*
 * Lets scripts read and set the shadow pass's settings, with BindWPShadow registering the enum,
 * the two settings records and the component, in that order. A record crosses into Lua as a shared
 * copy, so a script edits its copy and assigns it back to take effect. Plain numbers and enums
 * cross by value. The shader is the exception among the object properties: script and component
 * share the same one.
 */
#include "render/WPShadowLua.h"

#include <memory>

#include "engine/lua/LuaClass.h"

#include "render/WPShadow.h"

namespace {

// The records are values: scripts read copies and write whole values back, so changing a
// copy changes nothing until it is assigned.
template <auto F>
struct Field;
// Numbers and enums. The primary template has no body, so a member whose type is neither
// arithmetic, an enum nor a class does not compile.
template <class C, class V, V C::*F>
requires std::is_arithmetic_v<V> || std::is_enum_v<V>
struct Field<F> {
    static V Get(const C& c) { return c.*F; }
    static void Set(C& c, V v) { c.*F = v; }
};
// Records nest, so a change must be assigned back at both levels. To set the high resolution, a
// script reads pcSetting, reads highSetting from that copy, sets resolution, assigns the setting
// to the platform copy, then assigns that to pcSetting.
template <class C, class V, V C::*F>
requires std::is_class_v<V>
struct Field<F> {
    static std::shared_ptr<V> Get(const C& c) { return std::make_shared<V>(c.*F); }
    static void Set(C& c, const V& v) { c.*F = v; }
};

// Make runs on each read, so each script gets a fresh object and can alter it without touching the
// preset others will read.
template <auto Make>
auto Preset() {
    return std::make_shared<std::remove_cvref_t<decltype(Make())>>(Make());
}

int32_t ActiveCullingMask() {
    return WPShadow::activeCullingMask();
}
// Kept apart from Field because a shared_ptr is itself a class: Field would choose the record form
// and wrap the pointer in a second shared_ptr.
std::shared_ptr<engine::Shader> GetShader(const WPShadow& s) {
    return s.shadowMapShader;
}
void SetShader(WPShadow& s, std::shared_ptr<engine::Shader> shader) {
    s.shadowMapShader = std::move(shader);
}

}  // namespace

void BindWPShadow(lua_State* L) {
    LuaEnum(L, "ShadowAnitAliasing")
        .Value("None", ShadowAnitAliasing::None)
        .Value("X2", ShadowAnitAliasing::X2)
        .Value("X4", ShadowAnitAliasing::X4)
        .Value("X8", ShadowAnitAliasing::X8);
    using S = WPShadowSetting;
    LuaClass<S>(L, "WPShadowSetting")
        .Constructor<>()
        .Property<&Field<&S::cullingMask>::Get, &Field<&S::cullingMask>::Set>("cullingMask")
        .Property<&Field<&S::resolution>::Get, &Field<&S::resolution>::Set>("resolution")
        .Property<&Field<&S::shadowDistance>::Get, &Field<&S::shadowDistance>::Set>(
            "shadowDistance")
        .Property<&Field<&S::shadowIntensity>::Get, &Field<&S::shadowIntensity>::Set>(
            "shadowIntensity")
        .Property<&Field<&S::antiAliasing>::Get, &Field<&S::antiAliasing>::Set>("antiAliasing")
        .StaticProperty<&Preset<&S::DefaultHighest>>("DefaultHighest")
        .StaticProperty<&Preset<&S::DefaultHigh>>("DefaultHigh")
        .StaticProperty<&Preset<&S::DefaultMid>>("DefaultMid")
        .StaticProperty<&Preset<&S::DefaultLow>>("DefaultLow")
        .End();
    using P = WPShadowPlatform;
    LuaClass<P>(L, "WPShadowPlatform")
        .Constructor<>()
        .Property<&Field<&P::highSetting>::Get, &Field<&P::highSetting>::Set>("highSetting")
        .Property<&Field<&P::midSetting>::Get, &Field<&P::midSetting>::Set>("midSetting")
        .Property<&Field<&P::lowSetting>::Get, &Field<&P::lowSetting>::Set>("lowSetting")
        .StaticProperty<&Preset<&P::DefaultPC>>("DefaultPC")
        .StaticProperty<&Preset<&P::DefaultAndroid>>("DefaultAndroid")
        .StaticProperty<&Preset<&P::DefaultIOS>>("DefaultIOS")
        .End();
    LuaClass<WPShadow>(L, "WPShadow")
        .Base<engine::Behaviour>()
        .StaticProperty<&ActiveCullingMask>("activeCullingMask")
        .Property<&Field<&WPShadow::pcSetting>::Get, &Field<&WPShadow::pcSetting>::Set>("pcSetting")
        .Property<&Field<&WPShadow::androidSetting>::Get, &Field<&WPShadow::androidSetting>::Set>(
            "androidSetting")
        .Property<&Field<&WPShadow::iosSetting>::Get, &Field<&WPShadow::iosSetting>::Set>(
            "iosSetting")
        .Property<&GetShader, &SetShader>("shadowMapShader")
        .End();
}
