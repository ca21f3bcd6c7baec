/*
 * Registers the scene picker's static side with a Lua state, so that scripts can tune the rays and
 * install callbacks. The pointer handlers and MainCamera are not exposed.
 */
#include "world/UIScenePickLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"

#include "ui/UiLuaHelpers.h"
#include "world/UIScenePick.h"

void BindScenePick(lua_State* L) {
    // Registers the delegate type that the four callback properties below hand to scripts.
    BindDelegateTypeOnce<UIScenePick::PickCallBack>(L, "UIScenePick.PickCallBack");
    // The C++ accessors return references; GetAt and SetAt wrap each one as the getter and setter
    // of a property, so a script's assignment lands in the shared pick state. The quoted names are
    // what scripts use, and renaming one breaks them.
    LuaClass<UIScenePick>(L, "UIScenePick")
        .Base<engine::Behaviour>()
        .Static<&UIScenePick::ResetInput>("ResetInput")
        .StaticProperty<&GetAt<&UIScenePick::pickMaxDis>, &SetAt<&UIScenePick::pickMaxDis>>(
            "pickMaxDis")
        .StaticProperty<&GetAt<&UIScenePick::pickLayerMask>, &SetAt<&UIScenePick::pickLayerMask>>(
            "pickLayerMask")
        .StaticProperty<&GetAt<&UIScenePick::pickNavMeshMaxDis>,
                        &SetAt<&UIScenePick::pickNavMeshMaxDis>>("pickNavMeshMaxDis")
        .StaticProperty<&GetAt<&UIScenePick::pickNavAreaMask>,
                        &SetAt<&UIScenePick::pickNavAreaMask>>("pickNavAreaMask")
        .StaticProperty<&GetAt<&UIScenePick::pickNavDragGap>, &SetAt<&UIScenePick::pickNavDragGap>>(
            "pickNavDragGap")
        .StaticProperty<&GetAt<&UIScenePick::pickDownDragGap>,
                        &SetAt<&UIScenePick::pickDownDragGap>>("pickDownDragGap")
        .StaticProperty<&GetAt<&UIScenePick::callbackDown>, &SetAt<&UIScenePick::callbackDown>>(
            "callbackDown")
        .StaticProperty<&GetAt<&UIScenePick::callbackUp>, &SetAt<&UIScenePick::callbackUp>>(
            "callbackUp")
        .StaticProperty<&GetAt<&UIScenePick::callbackClick>, &SetAt<&UIScenePick::callbackClick>>(
            "callbackClick")
        .StaticProperty<&GetAt<&UIScenePick::callbackDrag>, &SetAt<&UIScenePick::callbackDrag>>(
            "callbackDrag")
        .End();
}
