-- The demo's own finger: screen points of what it touches, and waiting for a gesture queued
-- on SimulatedTouches to be delivered (one step a frame, as a player's finger would move).
local Wait = require("Lua.Common.Wait")

local Touch = {}

-- The screen pixel, from the bottom-left corner, at the centre of a UI node.
function Touch.ScreenOf(rect)
    local p = ScreenTool.ToTopUguiCenterPos(rect)
    local k = ScreenTool.scaleFactor
    return p.x / k + Screen.width / 2, p.y / k + Screen.height / 2
end

-- Until no more than `left` frames of steps wait (0: all delivered; the last step's events
-- have run by then).
function Touch.Until(left, what)
    -- Wall-clock seconds: a loaded machine under the sanitizers needs far more than the
    -- gesture takes at 30 frames a second.
    Wait.Until(function() return SimulatedTouches.pending <= left end, 30, what)
end

return Touch
