-- The demo's window (template assets/ugui/prefabs/uidemo.unity3d/UIDemo.json, shown as
-- "UIDemo"): a title, a status line, the news and two buttons bound from here, and the
-- lists and widgets of Demo.UIDemoLists. Connect runs the network part; Quit ends the game.
local GameClient = require("Demo.GameClient")
local Report = require("Demo.Report")
local UIDemoLists = require("Demo.UIDemoLists")

local UIDemo = {}
UIDemo.__index = UIDemo

-- Set by Main before the window is shown: resourceHost, userName.
UIDemo.settings = {}
-- The window's script instance once it exists.
UIDemo.current = nil

function UIDemo:New()
    return setmetatable({ networkDone = false, quitting = false, newsLines = {} }, UIDemo)
end

local function child(root, path)
    local t = root:Find(path)
    if t == nil then
        error("UIDemo has no " .. path, 0)
    end
    return t.gameObject
end

local function component(go, typeName)
    local c = go:GetComponent(typeName)
    if c == nil then
        error(go.name .. " has no " .. typeName, 0)
    end
    return c
end

function UIDemo:Awake()
    local root = self.gameObject.transform
    self.title = component(child(root, "Panel/Title"), "Text")
    self.status = component(child(root, "Panel/Status"), "Text")
    self.news = component(child(root, "Panel/News"), "Text")
    self.buttons = {
        BtnConnect = child(root, "Panel/Buttons/BtnConnect"),
        BtnQuit = child(root, "Panel/Buttons/BtnQuit"),
    }
    UguiLuaEvent.ButtonClick(self.buttons.BtnConnect, self, UIDemo.OnConnectClick)
    UguiLuaEvent.ButtonClick(self.buttons.BtnQuit, self, UIDemo.OnQuitClick)
    self.lists = UIDemoLists.New(root)
    UIDemo.current = self
end

function UIDemo:Show()
    -- Latin and Chinese in one line: the snapshot shows both scripts shaped from one font.
    self.title.text = "Veldor demo " .. tostring(UIDemo.settings.patchVersion or "") .. " · 维尔多演示"
    Report.SetSink(function(text) self.status.text = text end)
end

function UIDemo:Hide()
    Report.SetSink(nil)
end

function UIDemo:OnDestroy()
    Report.SetSink(nil)
    if UIDemo.current == self then
        UIDemo.current = nil
    end
end

-- The scene object at path below the window; raises when there is none.
function UIDemo:Child(path)
    return child(self.gameObject.transform, path)
end

-- Presses a button as a tap would: its onClick runs, and with it the handler bound above.
function UIDemo:Press(name)
    component(self.buttons[name], "Button"):Press()
end

function UIDemo:OnConnectClick(go)
    AudioManager.instance:PlayUISE("click", 0)
    if self.connecting then
        return
    end
    self.connecting = true
    Report.Step("connect pressed")
    UguiLuaEvent.SetInteractable(component(go, "Button"), false)
    coroutine.start(function()
        local ok, err = pcall(GameClient.Run, {
            resourceHost = UIDemo.settings.resourceHost,
            userName = UIDemo.settings.userName,
            onNews = function(message) self:AddNews(message.text) end,
        })
        if not ok then
            Report.Fail(err)
        end
        self.networkDone = true
    end)
end

function UIDemo:AddNews(text)
    self.newsLines[#self.newsLines + 1] = text
    self.news.text = table.concat(self.newsLines, "\n")
end

function UIDemo:OnQuitClick(go)
    AudioManager.instance:PlayUISE("click", 0)
    if self.quitting then
        return
    end
    self.quitting = true
    Report.Step("quitting")
    Quit()
end

return UIDemo
