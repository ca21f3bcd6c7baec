-- Picking in the world: the pick window, beneath the demo's window, takes the demo's own tap
-- on a character, and the scripts hear which one it was.
local Picture = require("Demo.Picture")
local Report = require("Demo.Report")
local Touch = require("Demo.Touch")
local Wait = require("Lua.Common.Wait")

local ScenePick = {}

local kWindow = "UIScenePick"
-- The pick window's ray tests layer 8 only (UIScenePick.pickLayerMask).
local kPickLayer = 8

-- Taps the unit target's middle as the camera sees it; the pick must be that unit.
function ScenePick.Run(window, camera, target)
    Wait.Done(UIManager.ShowAsync(kWindow), 10, "the pick window")
    camera.gameObject.tag = "MainCamera"

    target.gameObject.layer = kPickLayer
    local picked = false
    UIScenePick.callbackClick = function(hitGo) picked = hitGo end

    -- The window's backdrop would take the touch: it steps aside for the tap.
    local comeBack = Picture.StepAside(window)
    local middle = target.position + Vector3(0, target.height / 2, 0)
    local p = camera:WorldToScreenPoint(middle)
    SimulatedTouches.Tap(p.x, p.y)
    Touch.Until(0, "the tap on " .. target.gameObject.name)
    comeBack()
    UIScenePick.ResetInput()
    UIManager.Hide(kWindow)

    local name = target.gameObject.name
    if picked == false then
        error("the tap on " .. name .. " reached no pick window", 0)
    end
    if picked == nil or picked.name ~= name then
        error("the tap on " .. name .. " picked " .. (picked and picked.name or "nothing"), 0)
    end
    Report.Step("world: touched " .. name .. " in the scene")
end

return ScenePick
