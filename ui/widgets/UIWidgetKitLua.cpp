/*
 * Publishes the tween and interaction widgets to Lua by describing each class to LuaClass: its
 * script name, its base, and the methods and properties scripts may reach. BindUiWidgetKit is the
 * entry point and runs the two groups in turn. PlayTween's enum arguments reach scripts as plain
 * integers, which two small adapters turn into UITweenDirection and UITrigger before the call goes
 * on. The functions keep no state of their own; what they register goes into the Lua state passed
 * in.
 */
#include "ui/widgets/UIWidgetKitLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/ui/Selectable.h"

#include "ui/UiLuaHelpers.h"
#include "ui/widgets/PlayTween.h"
#include "ui/widgets/PressGapEvent.h"
#include "ui/widgets/RectSizeFitter.h"
#include "ui/widgets/ToggleTween.h"
#include "ui/widgets/TweenBezier.h"
#include "ui/widgets/TweenRect.h"
#include "ui/widgets/UISlider.h"

namespace {

// Stands in for PlayTween::Begin on the script side, taking the direction as a number. Only the
// sign counts: 5 plays forward, 0 toggles and -3 reverses, so no number falls outside the enum.
PlayTween* BeginPlayTween(engine::GameObject* object, int direction, int group) {
    const UITweenDirection d =
        direction > 0 ? UITweenDirection::Forward
                      : (direction == 0 ? UITweenDirection::Toggle : UITweenDirection::Reverse);
    return PlayTween::Begin(object, d, group);
}
// Bound as an extension, with the component as first parameter. TriggerFromInt maps numbers
// outside 0 to 5 to None, so 7 arrives as None and not as an invalid enum value.
void TriggerPlay(PlayTween& play, int trigger) {
    play.TriggerPlay(TriggerFromInt(trigger));
}

void BindTweens(lua_State* L) {
    // Scripts see engine::Tweener as UITweener. It is registered ahead of TweenBezier and
    // TweenRect, which name it as their base.
    LuaClass<engine::Tweener>(L, "UITweener").Base<engine::Behaviour>().End();
    // The points p0 to p3 are bound as plain members, while assigning tValue runs SetTValue.
    LuaClass<TweenBezier>(L, "TweenBezier")
        .Base<engine::Tweener>()
        .Static<&TweenBezier::Begin>("Begin")
        .Property<&GetMember<&TweenBezier::p0>, &SetMember<&TweenBezier::p0>>("p0")
        .Property<&GetMember<&TweenBezier::p1>, &SetMember<&TweenBezier::p1>>("p1")
        .Property<&GetMember<&TweenBezier::p2>, &SetMember<&TweenBezier::p2>>("p2")
        .Property<&GetMember<&TweenBezier::p3>, &SetMember<&TweenBezier::p3>>("p3")
        .Property<&TweenBezier::tValue, &TweenBezier::SetTValue>("tValue")
        .End();
    LuaClass<TweenRect>(L, "TweenRect")
        .Base<engine::Tweener>()
        .Static<&TweenRect::Begin>("Begin")
        .Property<&TweenRect::value, &TweenRect::SetValue>("value")
        .Method<&TweenRect::SetStartToCurrentValue>("SetStartToCurrentValue")
        .Method<&TweenRect::SetEndToCurrentValue>("SetEndToCurrentValue")
        .Method<&TweenRect::SetCurrentValueToStart>("SetCurrentValueToStart")
        .Method<&TweenRect::SetCurrentValueToEnd>("SetCurrentValueToEnd")
        .End();
    LuaClass<PlayTween>(L, "PlayTween")
        .Base<engine::Behaviour>()
        .Static<&BeginPlayTween>("Begin")
        .Method<&PlayTween::PlayDirection>("PlayDirection")
        .Extension<&TriggerPlay>("TriggerPlay")
        .End();
    LuaClass<ToggleTween>(L, "ToggleTween")
        .Base<engine::Behaviour>()
        .Method<&ToggleTween::DoToggle>("DoToggle")
        .Property<&GetMember<&ToggleTween::group>, &SetMember<&ToggleTween::group>>("group")
        .End();
}

void BindInteraction(lua_State* L) {
    LuaClass<PressGapEvent>(L, "PressGapEvent")
        .Base<engine::Behaviour>()
        .Property<&GetMember<&PressGapEvent::pressAction>, &SetMember<&PressGapEvent::pressAction>>(
            "pressAction")
        .Property<&GetMember<&PressGapEvent::releaseAction>,
                  &SetMember<&PressGapEvent::releaseAction>>("releaseAction")
        .Property<&GetMember<&PressGapEvent::available>, &SetMember<&PressGapEvent::available>>(
            "available")
        .Property<&GetMember<&PressGapEvent::gap>, &SetMember<&PressGapEvent::gap>>("gap")
        .Property<&GetMember<&PressGapEvent::startDelay>, &SetMember<&PressGapEvent::startDelay>>(
            "startDelay")
        .End();
    // cacheRectTransform is bound with a getter and no setter, so this binding gives scripts no
    // way to assign it.
    LuaClass<RectSizeFitter>(L, "RectSizeFitter")
        .Base<engine::Behaviour>()
        .Method<&RectSizeFitter::Fitter>("Fitter")
        .Property<&RectSizeFitter::cacheRectTransform>("cacheRectTransform")
        .End();
    LuaClass<UISlider>(L, "UISlider")
        .Base<engine::Selectable>()
        .Property<&GetMember<&UISlider::onDrag>, &SetMember<&UISlider::onDrag>>("onDrag")
        .End();
}

}  // namespace

void BindUiWidgetKit(lua_State* L) {
    BindTweens(L);
    BindInteraction(L);
}
