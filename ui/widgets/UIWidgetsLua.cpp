/*
 * Publishes the toolkit's Toggle, UIToggleTree and UIDragDropObject to Lua, then hands over to
 * BindUiWidgetKit and BindRichText for the remaining widgets. One call with a Lua state therefore
 * covers the whole group. Toggle comes first because UIToggleTree's callback passes one to its
 * listener.
 */
#include "ui/widgets/UIWidgetsLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/ui/Toggle.h"

#include "ui/UiLuaHelpers.h"
#include "ui/widgets/RichTextLua.h"
#include "ui/widgets/UIDragDropObject.h"
#include "ui/widgets/UIToggleTree.h"
#include "ui/widgets/UIWidgetKitLua.h"

void BindUiWidgets(lua_State* L) {
    // isOn is written through SetIsOn and not as a bare field, so a script's assignment takes the
    // same path as a C++ call to that setter.
    LuaClass<engine::Toggle>(L, "Toggle")
        .Base<engine::Selectable>()
        .Property<&engine::Toggle::isOn, &engine::Toggle::SetIsOn>("isOn")
        .End();

    // The delegate type gets its script name before the class whose onChanged and onUpdate
    // properties are of that type.
    BindDelegateTypeOnce<UIToggleTree::UIToggleTreeCallBack>(L,
                                                             "UIToggleTree.UIToggleTreeCallBack");
    // Scripts call BeginAdd, then AddFirst and AddSecond, then EndAdd. AddSecond appends to the
    // last category added, so each category's entries must follow it directly. The templates and
    // the row gap are not bound here.
    LuaClass<UIToggleTree>(L, "UIToggleTree")
        .Base<engine::Behaviour>()
        .Method<&UIToggleTree::BeginAdd>("BeginAdd")
        .Method<&UIToggleTree::AddFirst>("AddFirst")
        .Method<&UIToggleTree::AddSecond>("AddSecond")
        .Method<&UIToggleTree::EndAdd>("EndAdd")
        .Method<&UIToggleTree::UpdateAll>("UpdateAll")
        .Method<&UIToggleTree::SelectIndex>("SelectIndex")
        .Property<&GetMember<&UIToggleTree::onChanged>, &SetMember<&UIToggleTree::onChanged>>(
            "onChanged")
        .Property<&GetMember<&UIToggleTree::onUpdate>, &SetMember<&UIToggleTree::onUpdate>>(
            "onUpdate")
        .End();

    LuaClass<UIDragDropObject>(L, "UIDragDropObject")
        .Base<engine::Behaviour>()
        .Property<&GetMember<&UIDragDropObject::onBeginDragAction>,
                  &SetMember<&UIDragDropObject::onBeginDragAction>>("onBeginDragAction")
        .Property<&GetMember<&UIDragDropObject::onDropAction>,
                  &SetMember<&UIDragDropObject::onDropAction>>("onDropAction")
        .Property<&GetMember<&UIDragDropObject::onPointerEnterAction>,
                  &SetMember<&UIDragDropObject::onPointerEnterAction>>("onPointerEnterAction")
        .Property<&GetMember<&UIDragDropObject::onPointerExitAction>,
                  &SetMember<&UIDragDropObject::onPointerExitAction>>("onPointerExitAction")
        .Property<&GetMember<&UIDragDropObject::canDrag>, &SetMember<&UIDragDropObject::canDrag>>(
            "canDrag")
        .Property<&GetMember<&UIDragDropObject::canDrop>, &SetMember<&UIDragDropObject::canDrop>>(
            "canDrop")
        .End();

    BindUiWidgetKit(L);
    BindRichText(L);
}
