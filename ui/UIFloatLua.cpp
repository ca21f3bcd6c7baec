/*
 * Registers the floating-text classes with Lua. The small functions ahead of BindUiFloat adapt C++
 * members to what the binder takes: they unwrap handles, forward calls and fill in arguments a
 * script left out. Scripts work on the same FloatText objects that UIFloatManager animates, so a
 * written field changes a text in flight.
 */
#include "ui/UIFloatLua.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/ui/Font.h"
#include "engine/ui/Shadow.h"

#include "ui/UIFloatManager.h"
#include "ui/UiLuaHelpers.h"

namespace {

// Gives scripts the manager as a plain pointer through the read-only "instance" property.
UIFloatManager* Instance() {
    return UIFloatManager::instance();
}
std::shared_ptr<engine::Font> GetFont(const std::string& name) {
    return engine::Font::Get(name);
}
float AllTime(const FloatText& t) {
    return t.allTime();
}
// Unwraps the handle, so a script sees the label itself. Bound without a setter: a script can
// change the label but not swap it for another.
engine::Text* Label(const FloatText& t) {
    return t.label.Get();
}
engine::RectTransform* RectTrans(const FloatText& t) {
    return t.rectTrans.Get();
}
// In this namespace the plain name means this function, so the effect type has to be written
// engine::Shadow.
engine::Shadow* Shadow(FloatText& t) {
    return t.shadow();
}
engine::Outline* Outline(FloatText& t) {
    return t.outline();
}
bool ShadowEnable(FloatText& t) {
    return t.shadowEnable();
}
void SetShadowEnable(FloatText& t, bool v) {
    t.SetShadowEnable(v);
}
bool OutlineEnable(FloatText& t) {
    return t.outlineEnable();
}
void SetOutlineEnable(FloatText& t, bool v) {
    t.SetOutlineEnable(v);
}
// Scripts may leave the trailing group (and scale level) out.
std::shared_ptr<FloatText> NewRed(const std::string& text, glm::vec2 pos,
                                  std::optional<float> scaleLevel, std::optional<int> group) {
    // A missing scale becomes 1 and a missing group 0, and group 0 pushes no other text.
    return UIFloatManager::NewRedFightNum(text, pos, scaleLevel.value_or(1.0f), group.value_or(0));
}
std::shared_ptr<FloatText> NewGreen(const std::string& text, glm::vec2 pos,
                                    std::optional<float> scaleLevel, std::optional<int> group) {
    return UIFloatManager::NewGreenFightNum(text, pos, scaleLevel.value_or(1.0f),
                                            group.value_or(0));
}
std::shared_ptr<FloatText> NewFight(const std::string& text, glm::vec2 pos,
                                    std::shared_ptr<engine::Font> font,
                                    std::optional<float> scaleLevel, std::optional<int> group) {
    // A null font is allowed: NewFloatText then falls back to the default font. The pointer is
    // moved because it is not used again here.
    return UIFloatManager::NewFightNum(text, pos, std::move(font), scaleLevel.value_or(1.0f),
                                       group.value_or(0));
}

}  // namespace

// Each class is registered by its own chain, closed by End. A property given one function is
// read-only; one given two can be written as well.
void BindUiFloat(lua_State* L) {
    LuaClass<engine::Font>(L, "Font").Base<engine::Asset>().Static<&GetFont>("Get").End();
    LuaClass<engine::Shadow>(L, "Shadow")
        .Base<engine::Behaviour>()
        .Property<&engine::Shadow::effectColor, &engine::Shadow::SetEffectColor>("effectColor")
        .Property<&engine::Shadow::effectDistance, &engine::Shadow::SetEffectDistance>(
            "effectDistance")
        .End();
    // Registered after Shadow, its base, and so shares effectColor and effectDistance without
    // listing them again.
    LuaClass<engine::Outline>(L, "Outline").Base<engine::Shadow>().End();
    // The manager reads the start, speed, times, scale and ease fields each time it animates, so a
    // script's change shows at its next step. Moving fStartTime back ages the text, and moving it
    // forward makes it younger. sameGroup matters when a later text pushes its group. The objects
    // are reused, so a script should drop its reference once the text has ended.
    LuaClass<FloatText>(L, "FloatText")
        .Property<&Label>("label")
        .Property<&RectTrans>("rectTrans")
        .Property<&GetMember<&FloatText::vStartPos>, &SetMember<&FloatText::vStartPos>>("vStartPos")
        .Property<&GetMember<&FloatText::fStartTime>, &SetMember<&FloatText::fStartTime>>(
            "fStartTime")
        .Property<&GetMember<&FloatText::vSpeed>, &SetMember<&FloatText::vSpeed>>("vSpeed")
        .Property<&GetMember<&FloatText::fFadeInTime>, &SetMember<&FloatText::fFadeInTime>>(
            "fFadeInTime")
        .Property<&GetMember<&FloatText::fFixedTime>, &SetMember<&FloatText::fFixedTime>>(
            "fFixedTime")
        .Property<&GetMember<&FloatText::fFadeOutTime>, &SetMember<&FloatText::fFadeOutTime>>(
            "fFadeOutTime")
        .Property<&GetMember<&FloatText::sameGroup>, &SetMember<&FloatText::sameGroup>>("sameGroup")
        .Property<&GetMember<&FloatText::scaleLevel>, &SetMember<&FloatText::scaleLevel>>(
            "scaleLevel")
        .Property<&GetMember<&FloatText::xEaseType>, &SetMember<&FloatText::xEaseType>>("xEaseType")
        .Property<&GetMember<&FloatText::yEaseType>, &SetMember<&FloatText::yEaseType>>("yEaseType")
        .Property<&GetMember<&FloatText::sEaseType>, &SetMember<&FloatText::sEaseType>>("sEaseType")
        .Property<&AllTime>("allTime")
        .Property<&Shadow>("shadow")
        .Property<&Outline>("outline")
        .Property<&ShadowEnable, &SetShadowEnable>("shadowEnable")
        .Property<&OutlineEnable, &SetOutlineEnable>("outlineEnable")
        .End();
    // The fonts and maxPoolSize can be set by scripts; the published canvases can only be read.
    // NewTopTip, NewTalk, PoolTalk and SetCanvasEnable are bound directly, with no defaults filled
    // in.
    LuaClass<UIFloatManager>(L, "UIFloatManager")
        .Base<engine::Behaviour>()
        .StaticProperty<&Instance>("instance")
        .StaticProperty<&UIFloatManager::maxPoolSize, &UIFloatManager::SetMaxPoolSize>(
            "maxPoolSize")
        .StaticProperty<&UIFloatManager::redFightFont, &UIFloatManager::SetRedFightFont>(
            "redFightFont")
        .StaticProperty<&UIFloatManager::greenFightFont, &UIFloatManager::SetGreenFightFont>(
            "greenFightFont")
        .StaticProperty<&UIFloatManager::transCanvasTop>("transCanvasTop")
        .StaticProperty<&UIFloatManager::transCanvasHeadInfo>("transCanvasHeadInfo")
        .StaticProperty<&UIFloatManager::transCanvasFight>("transCanvasFight")
        .Static<&NewRed>("NewRedFightNum")
        .Static<&NewGreen>("NewGreenFightNum")
        .Static<&NewFight>("NewFightNum")
        .Static<&UIFloatManager::NewTopTip>("NewTopTip")
        .Static<&UIFloatManager::NewTalk>("NewTalk")
        .Static<&UIFloatManager::PoolTalk>("PoolTalk")
        .Static<&UIFloatManager::SetCanvasEnable>("SetCanvasEnable")
        .End();
}
