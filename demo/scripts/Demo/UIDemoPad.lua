-- The demo window's painting pad: shown in the window's middle for a while, painted by the
-- demo's own finger with a wave across it and a tap below, pictured, then put away.
local Report = require("Demo.Report")
local Touch = require("Demo.Touch")

local UIDemoPad = {}

local kMoves = 48
local kHalfWidth = 230
local kWave = 80

function UIDemoPad.Run(window)
    coroutine.step()  -- a picture asked for this frame shows the window as it was
    local panel = window:Child("Panel")
    local area = window:Child("PadArea")
    panel:SetActive(false)
    area:SetActive(true)
    coroutine.step()  -- the pad takes its paint texture
    local x, y = Touch.ScreenOf(window:Child("PadArea/Pad"):GetComponent("RectTransform"))

    SimulatedTouches.Down(x - kHalfWidth, y)
    for i = 1, kMoves do
        local t = i / kMoves
        SimulatedTouches.Move(x - kHalfWidth + 2 * kHalfWidth * t, y + kWave * math.sin(t * 4 * math.pi))
    end
    SimulatedTouches.Up()
    SimulatedTouches.Tap(x, y - kWave - 35)
    Touch.Until(0, "the stroke on the pad")
    coroutine.step(10)  -- the points of the stroke's end are stamped
    Report.Step("pad: painted a stroke of " .. kMoves .. " moves and a dot")
    if Snapshot.enabled then
        Snapshot.Take("pad")
    end
    coroutine.step()
    area:SetActive(false)
    panel:SetActive(true)
end

return UIDemoPad
