/*
 * Runs windows whose behaviour lives in Lua modules and checks that showing, hiding and destroying
 * them reaches those modules. The fixture preloads small modules that append to the global Lua
 * table calls. Each test registers a template, shows the window by the same name through
 * UIManager, then reads back Lua globals, the C++ window or the captured log. The name ties the
 * parts together: a window called Bag runs the module UI.Bag.
 */
#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "script/LuaManager.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiScriptHost.h"
#include "ui/UIManager.h"
#include "ui/UIScriptGeneric.h"
#include "util/MonoSingleton.h"

namespace {

class UIScriptGenericTest : public ::testing::Test {
protected:
    // Registers the component type before a template names it, and sets the binders before the
    // manager is fetched and runs the modules, whose methods reach engine objects such as
    // self.gameObject.
    UIScriptGenericTest() {
        MonoSingletonHost::SetReady(true);
        engine::ComponentRegistry::Add<UIScriptGeneric>();
        UIManager::CreateRoot();
        windowtest::UseUiBinders();
        m_lua = LuaManager::instance();
        // Modules the windows load, as the script bundles would provide them.
        m_lua->DoString(R"(
            calls = {}
            local function module(methods)
                local M = {}
                M.__index = M
                for k, v in pairs(methods) do M[k] = v end
                function M.New() return setmetatable({}, M) end
                return M
            end
            package.preload["UI.Bag"] = function() return module({
                Awake = function(self) calls[#calls + 1] = "Awake:" .. self.gameObject.name end,
                Show = function(self) calls[#calls + 1] = "Show" end,
                Hide = function(self) calls[#calls + 1] = "Hide" end,
                OnDestroy = function(self) calls[#calls + 1] = "OnDestroy" end,
            }) end
            package.preload["UI.Quiet"] = function() return module({ Show = function() calls[#calls + 1] = "Show" end }) end
            package.preload["UI.Broken"] = function() return { New = function() return 42 end } end
        )",
                        "modules");
    }

    // The name serves as template key, as object name and as the last part of the module path. It
    // is pasted into the JSON as it stands, so it must hold no quotes or backslashes.
    static void AddWindow(const std::string& name) {
        const std::string json = R"({"name": ")" + name + R"(", "components": [
            {"type": "RectTransform"}, {"type": "Canvas"}, {"type": "CanvasScaler"}, {"type": "CanvasGroup"},
            {"type": "GraphicRaycaster"}, {"type": "UIScriptGeneric"}]})";
        engine::Resources::AddTemplate(name, engine::Template::Parse(json, name));
    }
    std::string Calls() {
        auto values = m_lua->DoString("return table.concat(calls, ',')", "calls");
        return values && !values->empty() ? values->front().text : "<none>";
    }

    // Declared before the runtime, so it is built first and destroyed last and can catch messages
    // from the runtime's own setup and teardown.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    LuaManager* m_lua = nullptr;
};

TEST_F(UIScriptGenericTest, TheWindowsLifeReachesItsScript) {
    AddWindow("Bag");
    UIManager::ShowAsync("Bag");
    auto* window = dynamic_cast<UIScriptGeneric*>(UIManager::Find("Bag"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->scriptFullPath(), "UI.Bag");
    // Hiding keeps the window object, so the second show records Show without a second Awake and
    // the pointer from Find stays usable.
    UIManager::Hide("Bag");
    UIManager::ShowAsync("Bag");
    EXPECT_EQ(Calls(), "Awake:Bag,Show,Hide,Show") << "one instance: Awake once";
    // Destruction is immediate, so OnDestroy is recorded before the next line reads the calls. The
    // window pointer must not be used after this.
    engine::DestroyImmediate(window->gameObject());
    EXPECT_EQ(Calls(), "Awake:Bag,Show,Hide,Show,OnDestroy");
}

TEST_F(UIScriptGenericTest, TheInstanceHoldsItsHostObjects) {
    // The module has to be in package.preload before the window is shown. Its Awake stores what it
    // sees in the global probe, which a later chunk can read.
    m_lua->DoString(R"(package.preload["UI.Probe"] = function()
        local M = {} M.__index = M
        function M.New() return setmetatable({}, M) end
        function M:Awake() probe = { self.csharp ~= nil, self.gameObject.name, self.rectTransform ~= nil,
                                     self.canvas ~= nil, self.canvasGroup ~= nil } end
        return M end)",
                    "probe");
    AddWindow("Probe");
    UIManager::ShowAsync("Probe");
    // Joins the csharp flag, the object's name and the combined check of the three UI components,
    // so a full set reads true, Probe, true without separators.
    auto values = m_lua->DoString(
        "return tostring(probe[1]) .. probe[2] .. tostring(probe[3] and probe[4] and probe[5])",
        "read");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->front().text, "trueProbetrue");
}

TEST_F(UIScriptGenericTest, AMissingMethodIsLoggedAndTheWindowStillHides) {
    // UI.Quiet defines Show but no Hide, so hiding looks up a method that is not there.
    AddWindow("Quiet");
    UIManager::ShowAsync("Quiet");
    UIManager::Hide("Quiet");
    EXPECT_FALSE(UIManager::IsShow("Quiet"));
    // The search text must match the logged message letter for letter.
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.message.find("CallLuaFunction falied: Hide") != std::string::npos;
    }));
}

TEST_F(UIScriptGenericTest, ANewThatGivesNoTableLeavesTheWindowWithoutScript) {
    AddWindow("Broken");
    // New returns the number 42 here, so there is no table to keep as the instance. The window
    // itself is still created and can be found.
    UIManager::ShowAsync("Broken");
    auto* window = dynamic_cast<UIScriptGeneric*>(UIManager::Find("Broken"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->luaTable(), nullptr);
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.type == engine::LogType::Error &&
               line.message.find("UI.Broken") != std::string::npos;
    }));
    window->CallLuaFunction("Show");  // does nothing
}

}  // namespace
