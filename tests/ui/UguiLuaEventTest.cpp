/*
 * Exercises the UI from Lua: first the functions that attach script callbacks to controls, then
 * the message box, the sprite check and the loading window. Control tests expose an object to Lua,
 * install a callback there, trigger the control from C++ and compare what the callback appended to
 * calls. Window tests run a chunk and inspect its return values, the C++ window state or the log.
 * Globals carry results between chunks, because locals end with the chunk that declares them.
 */
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/loop/Runtime.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include "script/LuaManager.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/CanvasFixture.h"
#include "tests/ui/UiScriptHost.h"
#include "tests/ui/WindowFixture.h"
#include "ui/UIEventTrigger.h"
#include "ui/UIManager.h"
#include "ui/UguiLuaEvent.h"
#include "util/MonoSingleton.h"

namespace {

using engine::Input;

/// Controls laid out on the test canvas; clicks go through the input and the event system.
class UguiLuaEventTest : public canvastest::CanvasTest {
protected:
    /// A control at the lower-left corner position (100 × 100), with an image to be hit,
    /// visible to scripts as objects[name].
    engine::GameObject* Make(const std::string& name, glm::vec2 position,
                             engine::RectTransform* parent = nullptr) {
        engine::GameObject* go = MakeControl(name, position, parent);
        Expose(go);
        return go;
    }
    // This one-argument overload hides the inherited Expose, hence the qualified call. The
    // object's name becomes its key, so controls in use together need different names.
    void Expose(engine::GameObject* go) { CanvasTest::Expose(go->name(), go); }
};

TEST_F(UguiLuaEventTest, ButtonClickCallsOnlyTheLatestFunctionWithItsTableFirst) {
    engine::GameObject* go = Make("Ok", {0, 0});
    // The helper writes a table as its tag, an object as its name and other values as text.
    // Counting with select keeps nil arguments in the count, so a wrongly passed nil would not go
    // unnoticed.
    ASSERT_TRUE(Run(R"(
        local function record(...)
            local parts = {}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                parts[i] = type(v) == 'table' and v.tag or tostring(v.name or v)
            end
            calls[#calls + 1] = table.concat(parts, ' ')
        end
        UguiLuaEvent.ButtonClick(objects.Ok, nil, function(...) record('first', ...) end)
        local owner = { tag = 'owner' }
        UguiLuaEvent.ButtonClick(objects.Ok, owner, function(...) record('second', ...) end)
    )"));
    ASSERT_NE(go->GetComponent<engine::Button>(), nullptr) << "the button is added";
    Tap({50, 50});
    // One entry shows that the first function was replaced, not joined. The owner table comes
    // before the clicked object.
    EXPECT_EQ(Calls(), "second owner Ok");

    // Counts the arguments, since a nil placed before the object would not show from the object's
    // name alone.
    ASSERT_TRUE(Run(R"(
        calls = {}
        UguiLuaEvent.ButtonClick(objects.Ok, nil, function(...)
            calls[#calls + 1] = select('#', ...) .. ':' .. (...).name
        end)
    )"));
    Tap({50, 50});
    EXPECT_EQ(Calls(), "1:Ok") << "without a table only the object";

    // A replaced function is no longer held by the host.
    ASSERT_TRUE(Run(R"(
        held = setmetatable({}, { __mode = 'k' })
        local f = function() end
        held[f] = true
        UguiLuaEvent.ButtonClick(objects.Ok, nil, f)
        f = nil
        UguiLuaEvent.ButtonClick(objects.Ok, nil, function() end)
        collectgarbage()
        collectgarbage()
    )"));
    // The table has weak keys, so it does not keep f alive itself. Once f is cleared and its
    // handler replaced, an empty table after collection proves that nothing on the host side still
    // refers to the function.
    auto left = m_lua->DoString("return next(held) == nil", "held");
    ASSERT_TRUE(left && !left->empty());
    EXPECT_TRUE(left->front().boolean);
    // Five ButtonClick calls were made on this object, yet one listener remains, because each
    // install takes the place of the one before.
    EXPECT_EQ(go->GetComponent<engine::Button>()->onClick().listenerCount(), 1);
}

TEST_F(UguiLuaEventTest, ValueControlsPassTheObjectAndTheNewValue) {
    // One row per control type: operation is the Lua function's name, add puts the control on the
    // object, change sets a new value, and expected is the object's name followed by that value.
    struct Case {
        const char* operation;
        std::function<void(engine::GameObject*)> add;
        std::function<void(engine::GameObject*)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"SliderValueChange", [](engine::GameObject* go) { go->AddComponent<engine::Slider>(); },
         [](engine::GameObject* go) { go->GetComponent<engine::Slider>()->SetValue(0.5f); },
         "Control 0.5"},
        {"DropdownClick",
         [](engine::GameObject* go) {
             // Three options make index 2 a valid choice, and one that differs from the first
             // entry.
             go->AddComponent<engine::Dropdown>()->AddOptions({"a", "b", "c"});
         },
         [](engine::GameObject* go) { go->GetComponent<engine::Dropdown>()->SetValue(2); },
         "Control 2"},
        {"InputFieldChange", [](engine::GameObject* go) { go->AddComponent<engine::InputField>(); },
         [](engine::GameObject* go) { go->GetComponent<engine::InputField>()->SetText("hi"); },
         "Control hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        engine::GameObject* go = Make("Control", {0, 0});
        c.add(go);
        // The calls table is emptied for each case, so the comparison sees the current control's
        // callback and no earlier one.
        ASSERT_TRUE(Run(std::string("calls = {}; UguiLuaEvent.") + c.operation +
                        "(objects.Control, nil, function(go, v) calls[#calls + 1] = go.name .. "
                        "' ' .. tostring(v) end)"));
        // The values are changed through the controls' own setters, which notify listeners, so no
        // touch input is needed.
        c.change(go);
        EXPECT_EQ(Calls(), c.expected);
        // Removes the object at once, before the next case makes another one with the same name at
        // the same place.
        engine::DestroyImmediate(go);
    }
}

TEST_F(UguiLuaEventTest, ButtonClicksInChildrenReportsTheClickedButtonIncludingInactiveOnes) {
    engine::GameObject* panel = Make("Panel", {0, 0});
    engine::GameObject* buttons[3] = {};
    int index = 0;
    for (const char* name : {"A", "B", "C"}) {
        // The three buttons share one position, so a tap could not pick out a covered one. The
        // test presses them directly instead.
        buttons[index] = Make(name, {0, 0}, engine::RectTransform::Of(panel));
        buttons[index++]->AddComponent<engine::Button>();
    }
    engine::GameObject* b = buttons[1];
    engine::GameObject* c = buttons[2];
    // C is inactive while the callbacks are installed. The final true in the Lua call asks for
    // inactive children as well; without it C's later press would go unreported.
    c->SetActive(false);
    ASSERT_TRUE(Run(R"(
        UguiLuaEvent.ButtonClicksInChildren(objects.Panel, nil, function(go)
            calls[#calls + 1] = go.name
        end, true)
    )"));
    b->GetComponent<engine::Button>()->Press();
    // Activated again before the press, so what is tested is the earlier install and not a click
    // on an inactive button.
    c->SetActive(true);
    c->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(Calls(), "B,C");
}

TEST_F(UguiLuaEventTest, ToggleReportsItsNewState) {
    engine::GameObject* go = Make("Sound", {200, 0});
    auto* toggle = go->AddComponent<engine::Toggle>();
    // Starts switched on without notifying, so the tap turns it off and the reported state must be
    // false.
    toggle->SetIsOnWithoutNotify(true);
    ASSERT_TRUE(Run(R"(
        local owner = {}
        UguiLuaEvent.ToggleClick(objects.Sound, owner, function(self, go, isOn)
            calls[#calls + 1] = tostring(self == owner) .. ' ' .. go.name .. ' ' .. tostring(isOn)
        end)
    )"));
    // The centre of the 100 × 100 control placed at (200, 0).
    Tap({250, 50});
    EXPECT_FALSE(toggle->isOn());
    // The comparison in the script is by identity, so true means that the callback received the
    // very table passed in, not a copy.
    EXPECT_EQ(Calls(), "true Sound false");
}

TEST_F(UguiLuaEventTest, AMissingControlIsAScriptErrorAndInstallsNothing) {
    engine::GameObject* go = Make("Plain", {0, 0});
    // Counted before the loop, to show afterwards that no failing operation left a component
    // behind. ButtonClick differs: it adds the Button it needs.
    const size_t components = go->components().size();
    for (const char* op : {"ToggleClick", "DropdownClick", "InputFieldChange", "InputFieldEndEdit",
                           "ScrollRectValueChange", "SliderValueChange"}) {
        SCOPED_TRACE(op);
        m_log.Clear();
        // The error is caught by pcall inside the chunk, so Run itself succeeds. Both ok and err
        // are globals because a second chunk reads them.
        EXPECT_TRUE(Run(std::string("ok, err = pcall(UguiLuaEvent.") + op +
                        ", objects.Plain, nil, function() end)"));
        auto values = m_lua->DoString("return ok, tostring(err)", "result");
        ASSERT_TRUE(values && values->size() == 2);
        EXPECT_FALSE((*values)[0].boolean);
        EXPECT_THAT((*values)[1].text, ::testing::HasSubstr("NullReferenceException"));
    }
    EXPECT_EQ(go->components().size(), components) << "nothing was added";
}

TEST_F(UguiLuaEventTest, SetInteractableChangesSelectablesOnly) {
    engine::GameObject* go = Make("Mixed", {0, 0});
    auto* button = go->AddComponent<engine::Button>();
    go->AddComponent<engine::Text>();
    // Passing the Text must not reach the Button on the same object: the component given counts,
    // not its neighbours. A nil argument is accepted without an error.
    ASSERT_TRUE(Run(R"(
        UguiLuaEvent.SetInteractable(objects.Mixed:GetComponent('Text'), false)
        UguiLuaEvent.SetInteractable(nil, false)
    )"));
    EXPECT_TRUE(button->interactable());
    ASSERT_TRUE(Run("UguiLuaEvent.SetInteractable(objects.Mixed:GetComponent('Button'), false)"));
    EXPECT_FALSE(button->interactable());
}

TEST_F(UguiLuaEventTest, EventTriggerRelaysPointerEventsAndTheDragDelta) {
    engine::GameObject* go = Make("Pad", {0, 0});
    // The handler adds coordinates if it receives a further argument. Drag passes one with x and
    // y; the other events pass the object alone, so their entries end with the name.
    ASSERT_TRUE(Run(R"(
        local function add(what) return function(go, ...)
            local extra = ''
            local v = ...
            if v then extra = string.format('(%g,%g)', v.x, v.y) end
            calls[#calls + 1] = what .. ':' .. go.name .. extra
        end end
        UguiLuaEvent.EventTriggerDown(objects.Pad, nil, add('down'))
        UguiLuaEvent.EventTriggerUp(objects.Pad, nil, add('up'))
        UguiLuaEvent.EventTriggerPointerEnter(objects.Pad, nil, add('enter'))
        UguiLuaEvent.EventTriggerPointerExit(objects.Pad, nil, add('exit'))
        UguiLuaEvent.EventTriggerDrag(objects.Pad, nil, add('drag'))
    )"));
    // Five installs went onto this object, and Get returns the component already there instead of
    // adding another.
    EXPECT_EQ(UIEventTrigger::Get(go), go->GetComponent<UIEventTrigger>()) << "only one added";
    // A frame runs after each input step, so press, movement and release are handled one after
    // another. Moving from (50, 50) to (56, 58) gives the delta (6, 8). The touch enters the
    // control before the press and leaves it after the release.
    Input::TouchBegin(0, {50, 50});
    Frames(1);
    Input::TouchMove(0, {56, 58});
    Frames(1);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(Calls(), "enter:Pad,down:Pad,drag:Pad(6,8),up:Pad,exit:Pad");
}

/// The windows as scripts use them, over the built-in templates.
class UIWindowsLuaTest : public windowtest::WindowTest {
protected:
    // The binders are set before the manager is fetched, as in the generic window tests, because
    // the chunks below use the bound UI classes.
    UIWindowsLuaTest() {
        MonoSingletonHost::SetReady(true);
        windowtest::UseUiBinders();
        m_lua = LuaManager::instance();
    }

    LuaManager* m_lua = nullptr;
};

TEST_F(UIWindowsLuaTest, ScriptsShowATipAndGetTheAnswerWithTheirParameter) {
    // The first text is saved in a local before the second call replaces the request fields. The
    // callback writes to the global answer, so the result can be read after the chunk has ended.
    auto values = m_lua->DoString(R"(
        UIMsgbox.ShowTip('hello')
        local shown = UIMsgbox.strContent .. ' ' .. tostring(UIMsgbox.style == UIMsgbox.Style.TipOK)
        UIMsgbox.ShowTipCallback('again', function(ok, param) answer = tostring(ok) .. ' ' .. param.tag end, { tag = 'p' }, 'T')
        UIMsgbox.owner = 'bag'
        return shown, UIMsgbox.strTitle, UIMsgbox.strContent == 'again', UIMsgbox.owner
    )",
                                  "msgbox");
    ASSERT_TRUE(values && values->size() == 4);
    EXPECT_EQ((*values)[0].text, "hello true");
    EXPECT_EQ((*values)[1].text, "T");
    EXPECT_TRUE((*values)[2].boolean);
    EXPECT_EQ(UIMsgbox::owner(), "bag") << "request fields are writable";
    auto* box = dynamic_cast<UIMsgbox*>(UIManager::Find("UIMsgbox"));
    ASSERT_NE(box, nullptr);
    // Pressing OK calls the script's callback with true and the table passed along with it, which
    // yields true p. The frame lets the press take effect before the answer is read.
    box->buttonOK()->Press();
    Frames(1);
    auto answer = m_lua->DoString("return answer", "answer");
    ASSERT_TRUE(answer && !answer->empty());
    EXPECT_EQ(answer->front().text, "true p");
}

TEST_F(UIWindowsLuaTest, EditorSpriteChecksAlwaysFindTheSprite) {
    // The sprite name is one that is not expected to exist, and the answer is still true.
    // Comparing with true in Lua also rules out other values that merely count as true.
    auto values = m_lua->DoString(
        "return UIManager.IsSpriteExistForEditor('Common', 'missing') == true", "editor");
    ASSERT_TRUE(values && !values->empty());
    EXPECT_TRUE(values->front().boolean);
}

TEST_F(UIWindowsLuaTest, ScriptsCannotMoveARunningCountdown) {
    // Reading startTime gives nil, and the assignment goes through without an error but does not
    // reach the C++ countdown. If it did, the five seconds would count as long past and the box
    // would close on the next frame.
    auto values = m_lua->DoString(R"(
        UIMsgbox.ShowChooseCountDown('重试？', nil, nil, 5)
        local seen = UIMsgbox.startTime
        UIMsgbox.startTime = -1000
        return seen == nil
    )",
                                  "countdown");
    ASSERT_TRUE(values && !values->empty());
    EXPECT_TRUE(values->front().boolean) << "startTime is not script-visible";
    Frames(1);
    EXPECT_TRUE(UIManager::IsShow("UIMsgbox")) << "the countdown still runs from its reset";
    // Six seconds' worth of frames carries the countdown past its five seconds, so the box closes
    // by itself.
    Frames(6 * windowtest::WindowTest::kFps);
    EXPECT_FALSE(UIManager::IsShow("UIMsgbox"));
}

}  // namespace

namespace {

// Adds nothing to its base; it gives the loading tests a suite name of their own.
class UILoadingLuaTest : public UIWindowsLuaTest {};

TEST_F(UILoadingLuaTest, ScriptsDriveTheBarWithNumbersAndOperations) {
    // Operations are passed from Lua as plain numbers. The string in the last SetProcessor call
    // names no operation: it is logged and does not stop the chunk, which still returns the
    // window's state.
    auto values = m_lua->DoString(R"(
        UIManager.ShowAsync('UILoading')
        UILoading.StartProcessor(0, 0.7)
        UILoading.SetProcessor(1, 0.02)
        UILoading.SetProcessor('not a processor', 0.08)
        return UILoading.IsShowStatic()
    )",
                                  "loading");
    ASSERT_TRUE(values && !values->empty());
    EXPECT_TRUE(values->front().boolean);
    // Compares the whole message, including the type name String after the rejected value.
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.message == "Unknown processor: not a processor(String)";
    }));
}

}  // namespace
