/*
 * Installs Lua functions as handlers of UI controls. A typical call checks the object, finds its
 * component, packs self and func into shared references and gives the component a lambda that
 * holds them. When the control fires, the lambda calls the script with the object and the event's
 * values. Binding the same event again replaces the earlier handler. A missing object or control
 * raises a script error in the binding calls, except that ButtonClick adds a Button and the mask
 * calls do nothing.
 */
#include "ui/UguiLuaEvent.h"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/lua/LuaTypes.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

#include "ui/UIEventTrigger.h"
#include "ui/UILoop.h"
#include "ui/widgets/ButtonScale.h"
#include "ui/widgets/ImageExternalEvent.h"
#include "ui/widgets/MaskHollow.h"
#include "util/ScreenTool.h"

// Scratch lists for ButtonClicksInChildren, kept between calls to reuse their storage and separate
// for each thread. They are cleared after use, so no raw component pointer stays in them.
thread_local std::vector<engine::Button*> UguiLuaEvent::cacheButtons;
thread_local std::vector<ButtonScale*> UguiLuaEvent::cacheButtonScales;

namespace {

/// The script side of installed handlers. Shared by the listeners made from one binding
/// (and by copies being invoked), so the references go when the last of them does.
struct ScriptRefs {
    LuaTable self;
    LuaFunction func;

    template <class... Values>
    void Call(engine::GameObject* go, const Values&... values) const {
        // A valid self makes this a method call: a slider moved to 0.5 calls func(self, go, 0.5),
        // and without self func(go, 0.5).
        if (self.isValid()) {
            func.Call(self, go, values...);
        } else {
            func.Call(go, values...);
        }
    }
};
using RefsPtr = std::shared_ptr<const ScriptRefs>;

// Moves out of the caller's variables, so call it once per binding and copy the returned pointer
// when several listeners need it.
RefsPtr MakeRefs(LuaTable& self, LuaFunction& func) {
    return std::make_shared<const ScriptRefs>(ScriptRefs{std::move(self), std::move(func)});
}

// Returns go, so the check can be written inside the expression that uses the object. The
// operation only serves the error text.
engine::GameObject* CheckObject(engine::GameObject* go, const char* operation) {
    if (go == nullptr) {
        throw LuaScriptError(
            fmt::format("NullReferenceException: UguiLuaEvent.{}: go is nil", operation));
    }
    return go;
}

// The type T is what is looked up, while control is just the name for the error text. The two can
// differ, as in LoopScrollRectValueChange.
template <class T>
T* RequireControl(engine::GameObject* go, const char* operation, const char* control) {
    T* found = CheckObject(go, operation)->GetComponent<T>();
    if (found == nullptr) {
        throw LuaScriptError(fmt::format("NullReferenceException: UguiLuaEvent.{}: no {} on {}",
                                         operation, control, go->name()));
    }
    return found;
}

// Replaces the run-time listeners of event with one script handler taking the event's values.
template <class Event>
void Rebind(Event& event, engine::GameObject* go, RefsPtr refs) {
    // Without this, binding twice would make one click call both functions.
    event.RemoveAllListeners();
    // go is held as a plain pointer, so the event should belong to a component on go itself, which
    // does not outlive it. The lambda takes any number of values and so fits events with none as
    // well as those with one.
    event.AddListener(
        [go, refs = std::move(refs)](const auto&... values) { refs->Call(go, values...); });
}

UIEventTrigger::VoidDelegate TriggerHandler(engine::GameObject* go, LuaTable& self,
                                            LuaFunction& func) {
    // The object reported by the trigger is ignored; the script gets the one it was bound with.
    return [go, refs = MakeRefs(self, func)](engine::GameObject*) { refs->Call(go); };
}

}  // namespace

namespace {

// A scaling button's click callback: the script gets the object the button reports.
ButtonScale::ClickCallback ScaleClickHandler(RefsPtr refs) {
    return [refs = std::move(refs)](engine::GameObject* clicked) { refs->Call(clicked); };
}

}  // namespace

void UguiLuaEvent::ButtonClick(engine::GameObject* go, LuaTable self, LuaFunction func) {
    CheckObject(go, "ButtonClick");
    // A ButtonScale wins over a Button on the same object, whose listeners are then left as they
    // are.
    if (auto* scaling = go->GetComponent<ButtonScale>()) {
        scaling->onClick = ScaleClickHandler(MakeRefs(self, func));
        return;
    }
    auto* button = go->GetComponent<engine::Button>();
    if (button == nullptr) {
        // An object with neither component becomes clickable by getting a Button, where
        // ToggleClick would raise an error.
        button = go->AddComponent<engine::Button>();
    }
    Rebind(button->onClick(), go, MakeRefs(self, func));
}

void UguiLuaEvent::ButtonClicksInChildren(engine::GameObject* go, LuaTable self, LuaFunction func,
                                          bool pureButton) {
    CheckObject(go, "ButtonClicksInChildren");
    // The flag picks one kind and skips the other: false binds only ButtonScale components, true
    // only Button components.
    if (!pureButton) {
        // One handler is copied to every button. The script can still tell them apart, because
        // each click passes the object that the button reports.
        const ButtonScale::ClickCallback handler = ScaleClickHandler(MakeRefs(self, func));
        go->GetComponentsInChildren(cacheButtonScales, true);
        for (ButtonScale* scaling : cacheButtonScales) {
            scaling->onClick = handler;
        }
        cacheButtonScales.clear();
        return;
    }
    go->GetComponentsInChildren(cacheButtons, true);
    // Made once outside the loop, since MakeRefs empties self and func; the listeners share the
    // result.
    const RefsPtr refs = MakeRefs(self, func);
    for (auto it = cacheButtons.rbegin(); it != cacheButtons.rend(); ++it) {
        // Each button is bound with its own object, not with go, so the script learns which one
        // was clicked.
        Rebind((*it)->onClick(), (*it)->gameObject(), refs);
    }
    cacheButtons.clear();
}

void UguiLuaEvent::ToggleClick(engine::GameObject* go, LuaTable self, LuaFunction func) {
    // The lookup comes before Rebind, so a failed one throws without touching existing listeners.
    auto* toggle = RequireControl<engine::Toggle>(go, "ToggleClick", "Toggle");
    Rebind(toggle->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::DropdownClick(engine::GameObject* go, LuaTable self, LuaFunction func) {
    auto* dropdown = RequireControl<engine::Dropdown>(go, "DropdownClick", "Dropdown");
    Rebind(dropdown->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::InputFieldChange(engine::GameObject* go, LuaTable self, LuaFunction func) {
    auto* field = RequireControl<engine::InputField>(go, "InputFieldChange", "InputField");
    Rebind(field->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::InputFieldEndEdit(engine::GameObject* go, LuaTable self, LuaFunction func) {
    auto* field = RequireControl<engine::InputField>(go, "InputFieldEndEdit", "InputField");
    // Rebind clears this event only, so a handler set by InputFieldChange on the same field stays.
    Rebind(field->onEndEdit(), go, MakeRefs(self, func));
}

void UguiLuaEvent::ScrollRectValueChange(engine::GameObject* go, LuaTable self, LuaFunction func) {
    auto* scroll = RequireControl<engine::ScrollRect>(go, "ScrollRectValueChange", "ScrollRect");
    Rebind(scroll->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::LoopScrollRectValueChange(engine::GameObject* go, LuaTable self,
                                             LuaFunction func) {
    constexpr const char* kOperation = "LoopScrollRectValueChange";
    auto* scroll = RequireControl<engine::ScrollRect>(go, kOperation, "LoopScrollRect");
    const engine::RectTransform* content = scroll->content();
    // A loop scroll view is recognised by a UILoop on the content object of its ScrollRect. The
    // null test must come first, as the second half goes through content.
    if (content == nullptr || content->gameObject()->GetComponent<UILoop>() == nullptr) {
        throw LuaScriptError(
            fmt::format("NullReferenceException: UguiLuaEvent.{}: no LoopScrollRect on {}",
                        kOperation, go->name()));
    }
    // This is the same event that ScrollRectValueChange binds, so on one object the later of the
    // two calls replaces the other.
    Rebind(scroll->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::SliderValueChange(engine::GameObject* go, LuaTable self, LuaFunction func) {
    auto* slider = RequireControl<engine::Slider>(go, "SliderValueChange", "Slider");
    Rebind(slider->onValueChanged(), go, MakeRefs(self, func));
}

void UguiLuaEvent::EventTriggerDrag(engine::GameObject* go, LuaTable self, LuaFunction func) {
    // Drag needs a lambda of its own because the script also gets the delta, which TriggerHandler
    // has no place for.
    UIEventTrigger::Get(CheckObject(go, "EventTriggerDrag"))->onDrag =
        [go, refs = MakeRefs(self, func)](engine::GameObject*, glm::vec2 delta) {
            refs->Call(go, delta);
        };
}

void UguiLuaEvent::EventTriggerDown(engine::GameObject* go, LuaTable self, LuaFunction func) {
    // A plain assignment to one field: it replaces an earlier down handler and leaves up, enter,
    // exit and drag alone.
    UIEventTrigger::Get(CheckObject(go, "EventTriggerDown"))->onDown =
        TriggerHandler(go, self, func);
}

void UguiLuaEvent::EventTriggerUp(engine::GameObject* go, LuaTable self, LuaFunction func) {
    UIEventTrigger::Get(CheckObject(go, "EventTriggerUp"))->onUp = TriggerHandler(go, self, func);
}

void UguiLuaEvent::EventTriggerPointerEnter(engine::GameObject* go, LuaTable self,
                                            LuaFunction func) {
    UIEventTrigger::Get(CheckObject(go, "EventTriggerPointerEnter"))->onEnter =
        TriggerHandler(go, self, func);
}

void UguiLuaEvent::EventTriggerPointerExit(engine::GameObject* go, LuaTable self,
                                           LuaFunction func) {
    UIEventTrigger::Get(CheckObject(go, "EventTriggerPointerExit"))->onExit =
        TriggerHandler(go, self, func);
}

namespace {

ImageExternalEvent* ExternalOf(engine::GameObject* go) {
    // Found or added, so ExternalOnDown and ExternalAddInvalidRect can come in either order and
    // still meet on the same component.
    auto* external = go->GetComponent<ImageExternalEvent>();
    return external != nullptr ? external : go->AddComponent<ImageExternalEvent>();
}

// The action carries no arguments, so go is captured and becomes the only value passed besides
// self.
MaskHollow::Action HollowHandler(engine::GameObject* go, LuaTable& self, LuaFunction& func) {
    return [go, refs = MakeRefs(self, func)] { refs->Call(go); };
}

}  // namespace

void UguiLuaEvent::ExternalOnDown(engine::GameObject* go, LuaTable self, LuaFunction func) {
    ExternalOf(CheckObject(go, "ExternalOnDown"))->onDown = HollowHandler(go, self, func);
}

void UguiLuaEvent::ExternalAddInvalidRect(engine::GameObject* go,
                                          engine::RectTransform* invalidRect) {
    ExternalOf(CheckObject(go, "ExternalAddInvalidRect"))->AddInvalidRect(invalidRect);
}

void UguiLuaEvent::MaskHollowDown(engine::GameObject* go, LuaTable self, LuaFunction func) {
    // A null object or one without a MaskHollow is skipped without an error, so a script gets no
    // sign that nothing was bound.
    if (auto* mask = go != nullptr ? go->GetComponent<MaskHollow>() : nullptr) {
        mask->onHollowDown = HollowHandler(go, self, func);
    }
}

void UguiLuaEvent::MaskHollowUp(engine::GameObject* go, LuaTable self, LuaFunction func) {
    if (auto* mask = go != nullptr ? go->GetComponent<MaskHollow>() : nullptr) {
        mask->onHollowUp = HollowHandler(go, self, func);
    }
}

void UguiLuaEvent::SetMaskHollowRectTrans(engine::GameObject* go,
                                          engine::RectTransform* hollowRectTrans) {
    if (auto* mask = go != nullptr ? go->GetComponent<MaskHollow>() : nullptr) {
        // The rectangle is worked out at this call, so call again after hollowRectTrans has moved
        // or changed size.
        mask->SetHollowRect(ScreenTool::ToTopUguiCenterRect(hollowRectTrans));
    }
}

void UguiLuaEvent::SetMaskHollowRect(engine::GameObject* go, glm::vec4 hollowRect) {
    if (auto* mask = go != nullptr ? go->GetComponent<MaskHollow>() : nullptr) {
        // Passed in the order x, y, z, w, without the conversion SetMaskHollowRectTrans makes; the
        // caller must supply values the mask can use directly.
        mask->SetHollowRect({hollowRect.x, hollowRect.y, hollowRect.z, hollowRect.w});
    }
}

void UguiLuaEvent::ForceRebuildLayout(engine::RectTransform* trans) {
    if (trans != nullptr) {
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(trans);
    }
}

void UguiLuaEvent::SetInteractable(engine::Component* com, bool interactable) {
    // The cast gives null both for a null component and for one that is not a Selectable, and
    // either is ignored.
    if (auto* selectable = dynamic_cast<engine::Selectable*>(com)) {
        selectable->SetInteractable(interactable);
    }
}
