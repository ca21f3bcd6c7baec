#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/lua/LuaRef.h"

class ButtonScale;

namespace engine {
class Button;
class Component;
class GameObject;
class RectTransform;
}  // namespace engine

/// Where scripts attach their functions to UI controls. Every installed handler holds the
/// control's object, the optional script table and the function until it is replaced or its
/// control goes, and calls func(self, object, values...) (self left out when nil). Binding
/// again replaces the previous script handler of that event. Operations that need a control
/// the object lacks raise a script error and install nothing. Main thread only.
class UguiLuaEvent {
public:
    UguiLuaEvent() = delete;

    /// The scaling button on go gets func(self, clickedObject) as its click callback;
    /// otherwise the button on go (added when missing): run-time click listeners are
    /// removed, then func(self, go) is added.
    static void ButtonClick(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// pureButton true: every button in go's subtree, inactive ones included, gets
    /// func(self, buttonObject); false: every scaling button there gets one callback
    /// func(self, clickedObject).
    static void ButtonClicksInChildren(engine::GameObject* go, LuaTable self, LuaFunction func,
                                       bool pureButton);
    /// func(self, go, isOn).
    static void ToggleClick(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, index), the index from 0.
    static void DropdownClick(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, text) on every change of text.
    static void InputFieldChange(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, text) when editing ends.
    static void InputFieldEndEdit(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, normalizedPosition).
    static void ScrollRectValueChange(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// The recycling scroll view on go (a scroll view whose content holds a recycling list):
    /// func(self, go, normalizedPosition).
    static void LoopScrollRectValueChange(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, value).
    static void SliderValueChange(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// func(self, go, delta): the pointer's movement since the previous drag event (pixels).
    static void EventTriggerDrag(engine::GameObject* go, LuaTable self, LuaFunction func);
    static void EventTriggerDown(engine::GameObject* go, LuaTable self, LuaFunction func);
    static void EventTriggerUp(engine::GameObject* go, LuaTable self, LuaFunction func);
    static void EventTriggerPointerEnter(engine::GameObject* go, LuaTable self, LuaFunction func);
    static void EventTriggerPointerExit(engine::GameObject* go, LuaTable self, LuaFunction func);

    /// The outside-touch image on go (added when missing) calls func(self, go) on a touch
    /// going down outside its rectangles.
    static void ExternalOnDown(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// Lists invalidRect with the outside-touch image on go (added when missing), once.
    static void ExternalAddInvalidRect(engine::GameObject* go, engine::RectTransform* invalidRect);
    /// The hollow mask on go calls func(self, go) on a touch going down (up) in its hole;
    /// nothing without a mask.
    static void MaskHollowDown(engine::GameObject* go, LuaTable self, LuaFunction func);
    static void MaskHollowUp(engine::GameObject* go, LuaTable self, LuaFunction func);
    /// The hole of go's mask over that node (top-canvas units about the screen centre).
    static void SetMaskHollowRectTrans(engine::GameObject* go,
                                       engine::RectTransform* hollowRectTrans);
    /// The hole of go's mask from (x, y, width, height).
    static void SetMaskHollowRect(engine::GameObject* go, glm::vec4 hollowRect);

    /// Lays out trans and its children now instead of at the end of the frame.
    static void ForceRebuildLayout(engine::RectTransform* trans);
    /// Sets the interactable flag of a selectable control; anything else (or null) is left.
    static void SetInteractable(engine::Component* com, bool interactable);

    /// Buttons of a subtree while ButtonClicksInChildren walks them; empty between calls.
    /// A scratch list of each thread, so clients on two threads never share it.
    static thread_local std::vector<engine::Button*> cacheButtons;
    static thread_local std::vector<ButtonScale*> cacheButtonScales;
};
