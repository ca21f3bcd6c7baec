-- The demo game. Start-up runs require('Main'), sets the fields below and starts Main.Main
-- as a coroutine, with the loading screen still up at 70 %.
local Account = require("Demo.Account")
local Character = require("Demo.Character")
local Report = require("Demo.Report")
local RichTextDemo = require("Demo.RichTextDemo")
local UIDemo = require("Demo.UIDemo")
local UIDemoPad = require("Demo.UIDemoPad")
local UIWidgetsDemo = require("Demo.UIWidgetsDemo")
local World = require("Demo.World")
local Wait = require("Lua.Common.Wait")

local Main = {
    -- Filled in by start-up before Main.Main runs.
    startLoadingProcess = 0,
    mainVersion = 0,
    buildVersion = 0,
    resourceVersion = "",
    resourceHost = "",
    projectFolder = "",
    startupDefines = "",
    isBigEndian = false,
    fullRes = 0,
}

local kWindow = "UIDemo"
local kWindowBundle = "assets/ugui/prefabs/uidemo.unity3d"
local kUserName = "veldor"
-- Nobody taps in a headless run: the demo presses its own buttons after this long.
local kPressDelay = 1.0

-- The rest of the bar: the window's bundle is opened while the screen is still up, then
-- the screen completes and goes.
local function finishLoading()
    local start = Main.startLoadingProcess
    UILoading.inputTip = "Entering the demo..."
    UILoading.StartProcessor(start, 1 - start)
    if Snapshot.enabled then
        Snapshot.Take("loading")
    end
    local op = AssetBundleManager.LoadBundleAsync(kWindowBundle)
    UILoading.SetProcessor(op, 0.8)
    Wait.Done(op, 10, "the window's bundle")
    if op.downloadingError ~= nil then
        error("the window's bundle did not open: " .. op.downloadingError, 0)
    end
    Wait.Done(UILoading.WaitForEndAsync(0.2), 10, "the loading screen to end")
    -- The window's own load holds the bundle from now on.
    return op
end

local function showWindow()
    UIDemo.settings = {
        resourceHost = Main.resourceHost,
        userName = kUserName,
        patchVersion = Main.resourceVersion,
    }
    Wait.Done(UIManager.ShowAsync(kWindow), 10, "the window")
    local window = UIDemo.current
    if window == nil or not UIManager.IsShow(kWindow) then
        error("the window " .. kWindow .. " did not show", 0)
    end
    return window
end

local function run(state)
    local bundleOp = finishLoading()
    Report.Step("loading finished")
    Wait.Done(AudioManager.instance:PlayBgAsync("bg_demo"), 5, "the music")
    Report.Step("music playing")
    state.window = showWindow()
    bundleOp:Unload()
    Report.Step("window shown")
    state.window.lists:Run()
    RichTextDemo.Run(state.window)

    coroutine.wait(kPressDelay)
    state.window:Press("BtnConnect")
    Wait.Until(function() return state.window.networkDone end, 50, "the network part")
    -- Sparkles in the window's framed strip, clipped by its mask.
    local strip = state.window.gameObject.transform:Find("FxArea")
    local sparkle = EffectManager.instance:SpawnToMaskUI("sparkle", Vector3(0, 0, 0), strip, 0)
    coroutine.wait(0.6)
    if Snapshot.enabled then
        Snapshot.Take("window")
    end
    EffectManager.instance:Pool(sparkle, 0)

    UIDemoPad.Run(state.window)
    Account.Run()
    require("Demo.ShareLocation").Run()
    World.Run(state.window)
    Character.Run(state.window)
    UIWidgetsDemo.Run()
end

-- Quits through the window's Quit button when there is one, else at once.
local function quit(state)
    local window = state.window
    if window ~= nil and UIDemo.current == window then
        coroutine.wait(kPressDelay)
        local ok, err = pcall(window.Press, window, "BtnQuit")
        if ok and window.quitting then
            return
        end
        Report.Fail("the Quit button did not quit: " .. tostring(err or "no click"))
    end
    Report.Step("quitting")
    Quit()
end

-- A bot run (veldor bots, docs/bots.md) hands the game to its bot script once the
-- bootstrap is done: the script gets the game's own steps and drives the window itself.
local function runBot(state)
    local chunk, why = Bot.Load()
    if chunk == nil then
        error("the bot script did not load: " .. tostring(why), 0)
    end
    local botRun = chunk()
    if type(botRun) ~= "function" then
        error("the bot script must return a function", 0)
    end
    botRun({
        state = state,
        finishLoading = function()
            state.bundleOp = finishLoading()
        end,
        showWindow = function()
            state.window = showWindow()
            if state.bundleOp ~= nil then
                state.bundleOp:Unload()
                state.bundleOp = nil
            end
            return state.window
        end,
    })
end

function Main.Main()
    local state = {}
    local ok, err = pcall(rawget(_G, "Bot") ~= nil and runBot or run, state)
    if not ok then
        Report.Fail(err)
    end
    quit(state)
end

return Main
