/*
 * Registers the UI classes with a Lua state, so that scripts can read and drive windows, controls
 * and the window manager. BindUi does the registering and calls further BindUi functions for other
 * groups of classes. The small functions in the unnamed namespace are adapters it takes the
 * address of: some forward to static calls of UIManager, others turn data members of a window into
 * getters and setters.
 */
#include "ui/UILua.h"

#include "engine/lua/LuaClass.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include "ui/UIEventTrigger.h"
#include "ui/UIFloatLua.h"
#include "ui/UIHeadInfoLua.h"
#include "ui/UIListsLua.h"
#include "ui/UIManager.h"
#include "ui/UIScriptGeneric.h"
#include "ui/UIWindowsLua.h"
#include "ui/UguiLuaEvent.h"
#include "ui/widgets/UIWidgetsLua.h"

namespace {

// The binder takes a function's address as a template argument, so this and the following adapters
// each fix one exact signature. The result is a shared pointer, so the signal lives as long as
// someone holds it.
std::shared_ptr<WaitForSignal> ShowAsync(std::string_view name) {
    return UIManager::ShowAsync(name);
}
void Hide(std::string_view name) {
    UIManager::Hide(name);
}
UIBase* Find(std::string_view name) {
    return UIManager::Find(name);
}
bool IsShow(std::string_view name) {
    return UIManager::IsShow(name);
}
bool IsVisable(std::string_view name) {
    return UIManager::IsVisable(name);
}
bool IsOpening(std::string_view name) {
    return UIManager::IsOpening(name);
}
// The flag is handed on unchanged and has no default here; the same goes for Clear.
void HideAndDestroyAll(bool keep) {
    UIManager::HideAndDestroyAll(keep);
}
void Clear(bool keep) {
    UIManager::Clear(keep);
}
bool GetBlur() {
    return UIManager::blurEnable();
}
void SetBlur(bool value) {
    // blurEnable() gives access to the stored setting itself, so assigning to its result changes
    // it. The two functions together form one static property for scripts.
    UIManager::blurEnable() = value;
}
// This pair and those down to SetKeepWhenSceneLoad wrap data members. The setters do nothing
// beyond the assignment: they neither show nor hide a window themselves.
bool DontDestroy(const UIBase& w) {
    return w.dontDestroyOnLoad;
}
void SetDontDestroy(UIBase& w, bool v) {
    w.dontDestroyOnLoad = v;
}
bool Monopolize(const UIBase& w) {
    return w.monopolizeShow;
}
void SetMonopolize(UIBase& w, bool v) {
    w.monopolizeShow = v;
}
bool IgnoreMonopolize(const UIBase& w) {
    return w.ignoreMonopolize;
}
void SetIgnoreMonopolize(UIBase& w, bool v) {
    w.ignoreMonopolize = v;
}
int ShareGroup(const UIBase& w) {
    return w.monopolizeShareGroup;
}
void SetShareGroup(UIBase& w, int v) {
    w.monopolizeShareGroup = v;
}
bool KeepWhenSceneLoad(const UIBase& w) {
    return w.keepWhenSceneLoad;
}
void SetKeepWhenSceneLoad(UIBase& w, bool v) {
    w.keepWhenSceneLoad = v;
}
// Registered without a setter, like the two canvas getters below, so scripts cannot replace the
// reference. The pointer is not const, though, so what it points to can still be changed.
engine::RectTransform* CacheTransform(const UIBase& w) {
    return w.cacheTransform;
}
engine::Canvas* CacheCanvas(const UIBase& w) {
    return w.cacheCanvas;
}
engine::CanvasGroup* CacheCanvasGroup(const UIBase& w) {
    return w.cacheCanvasGroup;
}
// Takes the window as its first parameter, which lets BindUi register a free function through
// Extension as if it were a method. It returns nothing, so a script gets no result from the call.
void CallLuaFunction(UIScriptGeneric& w, std::string_view name) {
    w.CallLuaFunction(name);
}

}  // namespace

// Order matters here: a class is registered before those in this function that name it in Base, as
// with Selectable before Button and UIBase before UIScriptGeneric. The strings are the names
// scripts use, odd spellings such as IsVisable included, so changing one breaks the scripts that
// use it, while a C++ member can be renamed if its string stays.
void BindUi(lua_State* L) {
    // In Property the getter comes first and the setter second; an entry given a getter alone can
    // only be read.
    LuaClass<engine::RectTransform>(L, "RectTransform")
        .Base<engine::Component>()
        .Property<&engine::RectTransform::anchoredPosition,
                  &engine::RectTransform::SetAnchoredPosition>("anchoredPosition")
        .Property<&engine::RectTransform::sizeDelta, &engine::RectTransform::SetSizeDelta>(
            "sizeDelta")
        .Property<&engine::RectTransform::pivot, &engine::RectTransform::SetPivot>("pivot")
        .Property<&engine::RectTransform::anchorMin, &engine::RectTransform::SetAnchorMin>(
            "anchorMin")
        .Property<&engine::RectTransform::anchorMax, &engine::RectTransform::SetAnchorMax>(
            "anchorMax")
        .End();
    LuaClass<engine::Canvas>(L, "Canvas")
        .Base<engine::Behaviour>()
        .Property<&engine::Canvas::sortingOrder, &engine::Canvas::SetSortingOrder>("sortingOrder")
        .Property<&engine::Canvas::sortingLayerID, &engine::Canvas::SetSortingLayerID>(
            "sortingLayerID")
        .Property<&engine::Canvas::planeDistance, &engine::Canvas::SetPlaneDistance>(
            "planeDistance")
        .End();
    LuaClass<engine::Mask>(L, "Mask")
        .Base<engine::Behaviour>()
        .Property<&engine::Mask::showMaskGraphic, &engine::Mask::SetShowMaskGraphic>(
            "showMaskGraphic")
        .End();
    LuaClass<engine::CanvasGroup>(L, "CanvasGroup")
        .Base<engine::Behaviour>()
        .Property<&engine::CanvasGroup::alpha, &engine::CanvasGroup::SetAlpha>("alpha")
        .Property<&engine::CanvasGroup::interactable, &engine::CanvasGroup::SetInteractable>(
            "interactable")
        .Property<&engine::CanvasGroup::blocksRaycasts, &engine::CanvasGroup::SetBlocksRaycasts>(
            "blocksRaycasts")
        .End();
    // The controls a script window drives: its texts and the buttons it presses itself.
    LuaClass<engine::Text>(L, "Text")
        .Base<engine::Behaviour>()
        .Property<&engine::Text::text, &engine::Text::SetText>("text")
        .End();
    LuaClass<engine::Selectable>(L, "Selectable")
        .Base<engine::Behaviour>()
        .Property<&engine::Selectable::interactable, &engine::Selectable::SetInteractable>(
            "interactable")
        .End();
    // Selectable's interactable reaches buttons through Base, so it is not registered again.
    LuaClass<engine::Button>(L, "Button")
        .Base<engine::Selectable>()
        .Method<&engine::Button::Press>("Press")
        .End();
    // Has no members of its own here, but must exist before UIBase and UIManager, which both name
    // it as their base.
    LuaClass<UIShare>(L, "UIShare").Base<engine::Behaviour>().End();
    // The methods are bound straight from the class, the settings through the adapter pairs above.
    // isShow has no setter: a script changes it by calling Show or Hide.
    LuaClass<UIBase>(L, "UIBase")
        .Base<UIShare>()
        .Method<&UIBase::Show>("Show")
        .Method<&UIBase::Reset>("Reset")
        .Method<&UIBase::Hide>("Hide")
        .Method<&UIBase::IsVisable>("IsVisable")
        .Property<&UIBase::isShow>("isShow")
        .Property<&DontDestroy, &SetDontDestroy>("dontDestroyOnLoad")
        .Property<&Monopolize, &SetMonopolize>("monopolizeShow")
        .Property<&IgnoreMonopolize, &SetIgnoreMonopolize>("ignoreMonopolize")
        .Property<&ShareGroup, &SetShareGroup>("monopolizeShareGroup")
        .Property<&KeepWhenSceneLoad, &SetKeepWhenSceneLoad>("keepWhenSceneLoad")
        .Property<&CacheTransform>("cacheTransform")
        .Property<&CacheCanvas>("cacheCanvas")
        .Property<&CacheCanvasGroup>("cacheCanvasGroup")
        .End();
    // Show, Hide and the window settings come from UIBase; only what a script-driven window adds
    // is listed.
    LuaClass<UIScriptGeneric>(L, "UIScriptGeneric")
        .Base<UIBase>()
        .Extension<&CallLuaFunction>("CallLuaFunction")
        .Property<&UIScriptGeneric::scriptFullPath>("scriptFullPath")
        .End();
    // Hide and IsVisable also exist on UIBase. There they act on the window object, here they are
    // static and take a window's name. Unqualified names such as &Hide refer to the adapters
    // above; those with UIManager:: are bound directly. The three cameras are read-only.
    LuaClass<UIManager>(L, "UIManager")
        .Base<UIShare>()
        .Static<&ShowAsync>("ShowAsync")
        .Static<&Hide>("Hide")
        .Static<&Find>("Find")
        .Static<&IsShow>("IsShow")
        .Static<&IsVisable>("IsVisable")
        .Static<&IsOpening>("IsOpening")
        .Static<&UIManager::IsSpriteExistForEditor>("IsSpriteExistForEditor")
        .Static<&UIManager::GetCurrentMonopolize>("GetCurrentMonopolize")
        .Static<&UIManager::HideAllMonopolizes>("HideAllMonopolizes")
        .Static<&HideAndDestroyAll>("HideAndDestroyAll")
        .Static<&Clear>("Clear")
        .StaticProperty<&UIManager::uiCamera>("uiCamera")
        .StaticProperty<&UIManager::fightCamera>("fightCamera")
        .StaticProperty<&UIManager::topCameraUI>("topCameraUI")
        .StaticProperty<&GetBlur, &SetBlur>("blurEnable")
        .End();
    // Called after the window base classes and the manager are registered, so a class bound in
    // here that names one of them as its base finds it in place.
    BindUiWindows(L);
    BindUiLists(L);
    BindUiWidgets(L);
    BindUiHeadInfo(L);
    BindUiFloat(L);
    // Only the static Get is offered, so a script gets hold of a trigger through this call and not
    // by creating one.
    LuaClass<UIEventTrigger>(L, "UIEventTrigger")
        .Base<engine::Behaviour>()
        .Static<&UIEventTrigger::Get>("Get")
        .End();
    // Has no Base and only static functions, so scripts use it as a set of named calls and need no
    // object. Each string repeats the C++ name; a new function on the class stays out of scripts'
    // reach until it is listed here.
    LuaClass<UguiLuaEvent>(L, "UguiLuaEvent")
        .Static<&UguiLuaEvent::ButtonClick>("ButtonClick")
        .Static<&UguiLuaEvent::ButtonClicksInChildren>("ButtonClicksInChildren")
        .Static<&UguiLuaEvent::ToggleClick>("ToggleClick")
        .Static<&UguiLuaEvent::DropdownClick>("DropdownClick")
        .Static<&UguiLuaEvent::InputFieldChange>("InputFieldChange")
        .Static<&UguiLuaEvent::InputFieldEndEdit>("InputFieldEndEdit")
        .Static<&UguiLuaEvent::ScrollRectValueChange>("ScrollRectValueChange")
        .Static<&UguiLuaEvent::LoopScrollRectValueChange>("LoopScrollRectValueChange")
        .Static<&UguiLuaEvent::SliderValueChange>("SliderValueChange")
        .Static<&UguiLuaEvent::EventTriggerDrag>("EventTriggerDrag")
        .Static<&UguiLuaEvent::EventTriggerDown>("EventTriggerDown")
        .Static<&UguiLuaEvent::EventTriggerUp>("EventTriggerUp")
        .Static<&UguiLuaEvent::EventTriggerPointerEnter>("EventTriggerPointerEnter")
        .Static<&UguiLuaEvent::EventTriggerPointerExit>("EventTriggerPointerExit")
        .Static<&UguiLuaEvent::ExternalOnDown>("ExternalOnDown")
        .Static<&UguiLuaEvent::ExternalAddInvalidRect>("ExternalAddInvalidRect")
        .Static<&UguiLuaEvent::MaskHollowDown>("MaskHollowDown")
        .Static<&UguiLuaEvent::MaskHollowUp>("MaskHollowUp")
        .Static<&UguiLuaEvent::SetMaskHollowRectTrans>("SetMaskHollowRectTrans")
        .Static<&UguiLuaEvent::SetMaskHollowRect>("SetMaskHollowRect")
        .Static<&UguiLuaEvent::ForceRebuildLayout>("ForceRebuildLayout")
        .Static<&UguiLuaEvent::SetInteractable>("SetInteractable")
        .End();
}
