-- The widgets window (template assets/ugui/prefabs/uiwidgetsdemo.unity3d/UIWidgetsDemo.json,
-- shown as "UIWidgetsDemo"): labels from a small language table, a round avatar, a button
-- that shrinks when pressed and clicks through the audio manager, a tutorial mask with a
-- hole over that button, a held button that repeats, a map panel zoomed with two fingers
-- and a reward icon flown along a Bezier curve. Run plays a player's part with simulated
-- touches, as nobody touches a headless run.
local Report = require("Demo.Report")
local Wait = require("Lua.Common.Wait")

local UIWidgetsDemo = {}
UIWidgetsDemo.__index = UIWidgetsDemo

local kWindow = "UIWidgetsDemo"
local kWindowBundle = "assets/ugui/prefabs/uiwidgetsdemo.unity3d"

-- The language the labels take ("zh" or "en"); a setting of the game.
UIWidgetsDemo.language = "zh"

local kTexts = {
    zh = { title = "控件演示", name = "冒险者", btn_ok = "确 定", btn_hold = "按住", map = "地图" },
    en = { title = "Widgets", name = "Adventurer", btn_ok = "OK", btn_hold = "Hold", map = "Map" },
}

-- The scripts' text for a key in the current language; nil when there is none (the label
-- then shows its key).
function Lan(key)
    local texts = kTexts[UIWidgetsDemo.language] or kTexts.zh
    return texts[key]
end

function UIWidgetsDemo:New()
    return setmetatable({ clicks = 0, holds = 0, hollowDowns = 0 }, UIWidgetsDemo)
end

local function child(root, path)
    local t = root:Find(path)
    if t == nil then
        error("UIWidgetsDemo has no " .. path, 0)
    end
    return t.gameObject
end

function UIWidgetsDemo:Awake()
    local root = self.gameObject.transform
    self.btnShrink = child(root, "BtnShrink")
    self.btnHold = child(root, "BtnHold")
    self.holdCount = child(root, "HoldCount"):GetComponent("Text")
    self.mask = child(root, "Mask")
    self.map = child(root, "Map")
    self.wrapper = child(root, "Map/Content/Wrapper")
    self.reward = child(root, "Reward")
    self.title = child(root, "Title"):GetComponent("Text")
    UguiLuaEvent.ButtonClick(self.btnShrink, self, UIWidgetsDemo.OnShrinkClick)
    UguiLuaEvent.SetMaskHollowRectTrans(self.mask, self.btnShrink:GetComponent("RectTransform"))
    UguiLuaEvent.MaskHollowDown(self.mask, self, UIWidgetsDemo.OnHollowDown)
    local hold = self.btnHold:GetComponent("PressGapEvent")
    hold.pressAction = function()
        self.holds = self.holds + 1
        self.holdCount.text = tostring(self.holds)
    end
    UIWidgetsDemo.current = self
end

function UIWidgetsDemo:Show() end

function UIWidgetsDemo:Hide() end

function UIWidgetsDemo:OnDestroy()
    if UIWidgetsDemo.current == self then
        UIWidgetsDemo.current = nil
    end
end

function UIWidgetsDemo:OnShrinkClick(go)
    self.clicks = self.clicks + 1
    Report.Step("shrinking button clicked: " .. go.name)
end

function UIWidgetsDemo:OnHollowDown(go)
    self.hollowDowns = self.hollowDowns + 1
    Report.Step("tutorial hole pressed")
end

-- A node's centre in screen pixels from the bottom-left corner, where a finger goes.
local function screenPoint(go)
    local p = ScreenTool.ToTopUguiLeftBottomPos(go:GetComponent("RectTransform"), false)
    return p.x / ScreenTool.scaleFactor, p.y / ScreenTool.scaleFactor
end

local function frames(n)
    for _ = 1, n do
        coroutine.step()
    end
end

local function snapshot(label)
    if Snapshot.enabled then
        Snapshot.Take(label)
    end
end

function UIWidgetsDemo:Tutorial()
    snapshot("widgets")
    local x, y = screenPoint(self.btnShrink)
    SimulatedTouches.Down(x, y)
    frames(8)
    local scale = self.btnShrink.transform.localScale.x
    Report.Step(string.format("button pressed at scale %.2f", scale))
    snapshot("widgets pressed")
    SimulatedTouches.Up()
    frames(8)
    if self.clicks ~= 1 or self.hollowDowns ~= 1 then
        error("the tutorial button gave " .. self.clicks .. " clicks", 0)
    end
    self.mask:SetActive(false)
end

function UIWidgetsDemo:Hold()
    local x, y = screenPoint(self.btnHold)
    SimulatedTouches.Down(x, y)
    SimulatedTouches.Hold(30)
    SimulatedTouches.Up()
    Wait.Until(function() return SimulatedTouches.pending == 0 end, 5, "the held button")
    frames(2)
    Report.Step("held button repeated " .. self.holds .. " times")
end

function UIWidgetsDemo:Pinch()
    local x, y = screenPoint(self.map)
    SimulatedTouches.Down(x - 50, y, 0)
    SimulatedTouches.Down(x + 50, y, 1)
    frames(2)
    for i = 1, 10 do
        SimulatedTouches.Move(x - 50 - 3 * i, y, 0)
        SimulatedTouches.Move(x + 50 + 3 * i, y, 1)
        coroutine.step()
    end
    frames(2)
    Report.Step(string.format("map zoomed to %.2f", self.wrapper.transform.localScale.x))
    snapshot("map zoomed")
    SimulatedTouches.Up(0)
    SimulatedTouches.Up(1)
    frames(4)
end

function UIWidgetsDemo:Reward()
    local from = self.reward:GetComponent("RectTransform").anchoredPosition
    local tween = TweenBezier.Begin(self.reward,
        Vector3.New(from.x, from.y, 0), Vector3.New(from.x + 200, from.y + 500, 0),
        Vector3.New(400, 400, 0), Vector3.New(480, 250, 0), 1.0, 0)
    coroutine.wait(0.5)
    snapshot("reward flying")
    Wait.Until(function() return not tween.enabled end, 5, "the reward")
    local p = self.reward:GetComponent("RectTransform").anchoredPosition
    Report.Step(string.format("reward landed at %d,%d", math.floor(p.x + 0.5), math.floor(p.y + 0.5)))
end

-- Shows the window, walks through its widgets and hides it again.
function UIWidgetsDemo.Run()
    local op = AssetBundleManager.LoadBundleAsync(kWindowBundle)
    Wait.Done(op, 10, "the widgets bundle")
    Wait.Done(UIManager.ShowAsync(kWindow), 10, "the widgets window")
    op:Unload()
    local window = UIWidgetsDemo.current
    if window == nil then
        error("the window " .. kWindow .. " did not show", 0)
    end
    frames(2)
    Report.Step("labels in " .. UIWidgetsDemo.language .. ": " .. window.title.text)
    window:Tutorial()
    window:Hold()
    window:Pinch()
    window:Reward()
    UIManager.Hide(kWindow)
    frames(2)
end

return UIWidgetsDemo
