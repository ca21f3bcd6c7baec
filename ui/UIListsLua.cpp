/*
 * Registers the scroll view and two cell-recycling lists with a Lua state, one builder chain per
 * class, each closed by End. For UILoop the callback's delegate type and the direction enum are
 * registered ahead of the class; UILoopPage gets its enum first. Scripts then reach the C++
 * getters, setters and methods directly, so a property write has the same side effects as the C++
 * call.
 */
#include "ui/UIListsLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include "ui/UILoop.h"
#include "ui/UILoopPage.h"
#include "ui/UiLuaHelpers.h"

namespace {

// A free function taking the object by reference, the form in which Extension receives it below.
void StopMovement(engine::ScrollRect& scroll) {
    scroll.StopMovement();
}

}  // namespace

void BindUiLists(lua_State* L) {
    // content and isDragging are given a getter alone, so the binding supplies no way to assign
    // them.
    LuaClass<engine::ScrollRect>(L, "ScrollRect")
        .Base<engine::Behaviour>()
        .Property<&engine::ScrollRect::normalizedPosition,
                  &engine::ScrollRect::SetNormalizedPosition>("normalizedPosition")
        .Property<&engine::ScrollRect::horizontalNormalizedPosition,
                  &engine::ScrollRect::SetHorizontalNormalizedPosition>(
            "horizontalNormalizedPosition")
        .Property<&engine::ScrollRect::verticalNormalizedPosition,
                  &engine::ScrollRect::SetVerticalNormalizedPosition>("verticalNormalizedPosition")
        .Property<&engine::ScrollRect::velocity, &engine::ScrollRect::SetVelocity>("velocity")
        .Property<&engine::ScrollRect::content>("content")
        .Property<&engine::ScrollRect::isDragging>("isDragging")
        .Extension<&StopMovement>("StopMovement")
        .End();

    BindDelegateTypeOnce<UILoop::UILoopCallBack>(L, "UILoop.UILoopCallBack");
    LuaEnum(L, "UILoop.Direction")
        .Value("Horizontal", UILoop::Direction::Horizontal)
        .Value("Vertical", UILoop::Direction::Vertical);
    // Assigning ItemsCount runs UILoop::SetItemsCount, which lays the list out before returning. A
    // script should therefore set onCreate and onUpdate first: cells made or filled during that
    // assignment see just the callbacks already in place. Both are plain data members, hence the
    // GetMember and SetMember adapters.
    LuaClass<UILoop>(L, "UILoop")
        .Base<engine::Behaviour>()
        .Method<&UILoop::ScrollToGlobalIndex>("ScrollToGlobalIndex")
        .Method<&UILoop::GetItemGlobalIndex>("GetItemGlobalIndex")
        .Method<&UILoop::GetItemByLocalIndex>("GetItemByLocalIndex")
        .Method<&UILoop::GetItemByGlobalIndex>("GetItemByGlobalIndex")
        .Method<&UILoop::UpdateAll>("UpdateAll")
        .Property<&UILoop::ItemsCount, &UILoop::SetItemsCount>("ItemsCount")
        .Property<&GetMember<&UILoop::onCreate>, &SetMember<&UILoop::onCreate>>("onCreate")
        .Property<&GetMember<&UILoop::onUpdate>, &SetMember<&UILoop::onUpdate>>("onUpdate")
        .End();

    LuaEnum(L, "UILoopPage.Direction")
        .Value("Horizontal", UILoopPage::Direction::Horizontal)
        .Value("Vertical", UILoopPage::Direction::Vertical);
    // currentPageIndex has no setter here; a script changes the page through ScrollToPage or
    // ScrollToGlobalIndex.
    LuaClass<UILoopPage>(L, "UILoopPage")
        .Base<engine::Behaviour>()
        .Method<&UILoopPage::ScrollToPage>("ScrollToPage")
        .Method<&UILoopPage::ScrollToGlobalIndex>("ScrollToGlobalIndex")
        .Method<&UILoopPage::GetItemGlobalIndex>("GetItemGlobalIndex")
        .Method<&UILoopPage::GetItemByGlobalIndex>("GetItemByGlobalIndex")
        .Method<&UILoopPage::UpdateAll>("UpdateAll")
        .Property<&UILoopPage::pageCount, &UILoopPage::SetPageCount>("pageCount")
        .Property<&UILoopPage::currentPageIndex>("currentPageIndex")
        .Property<&GetMember<&UILoopPage::onCreate>, &SetMember<&UILoopPage::onCreate>>("onCreate")
        .Property<&GetMember<&UILoopPage::onUpdate>, &SetMember<&UILoopPage::onUpdate>>("onUpdate")
        .End();
}
