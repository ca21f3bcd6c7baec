#include "ui/widgets/UIWidgetKitLua.h"

#include "engine/lua/LuaClass.h"

#include "ui/UiLuaHelpers.h"
#include "ui/widgets/PlayTween.h"
#include "ui/widgets/ToggleTween.h"
#include "ui/widgets/TweenBezier.h"
#include "ui/widgets/TweenRect.h"

namespace {

PlayTween* BeginPlayTween(engine::GameObject* object, int direction, int group) {
    const UITweenDirection d =
        direction > 0 ? UITweenDirection::Forward
                      : (direction == 0 ? UITweenDirection::Toggle : UITweenDirection::Reverse);
    return PlayTween::Begin(object, d, group);
}
void TriggerPlay(PlayTween& play, int trigger) {
    play.TriggerPlay(TriggerFromInt(trigger));
}

void BindTweens(lua_State* L) {
    LuaClass<engine::Tweener>(L, "UITweener").Base<engine::Behaviour>().End();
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

}  // namespace

void BindUiWidgetKit(lua_State* L) {
    BindTweens(L);
}
