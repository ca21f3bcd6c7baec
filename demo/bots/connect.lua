-- The demo's bot: through the loading screen to the window, presses Connect as a player
-- would, and reports what the network part did; the game then quits through its Quit button.
local Report = require("Demo.Report")
local UIDemo = require("Demo.UIDemo")
local Wait = require("Lua.Common.Wait")

-- Each step line of the network part counts once.
local kCounted = {
    ["connected"] = "connections",
    ["echo ok"] = "echoes",
    ["logged out"] = "logouts",
}

return function(game)
    local step = Report.Step
    Report.Step = function(text)
        local counter = kCounted[text]
        if counter ~= nil then
            Bot.Count(counter)
            if text == "connected" then
                Bot.Begin("login")
            end
        elseif text:find("^logged in as ") then
            Bot.Count("logins")
            Bot.End("login")
        elseif text:find("^news ") then
            Bot.Count("news")
        end
        step(text)
    end

    Bot.Begin("loading")
    game.finishLoading()
    Bot.End("loading")
    local window = game.showWindow()
    UIDemo.settings.userName = "bot" .. Bot.id

    Bot.Begin("network")
    window:Press("BtnConnect")
    Wait.Until(function() return window.networkDone end, 50, "the network part")
    Bot.End("network")

    -- In game with the window up, at the frame rate, for as long as the run asks.
    if Bot.hold > 0 then
        coroutine.wait(Bot.hold)
    end
end
