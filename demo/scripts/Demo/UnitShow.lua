-- What the player's unit shows of itself: a trigger volume across its walk that reports it
-- entering and leaving.
local Report = require("Demo.Report")

local UnitShow = {}

local kFlags = { [1] = "entered", [3] = "left" }

-- A wall-like volume across the floor at x = -3, which the walk to the far side crosses.
function UnitShow.Gate(player)
    player.rigidBodyEnable = true
    local go = GameObject.New("Gate")
    go.transform.position = Vector3(-3, 1, 0)
    local gate = go:AddComponent("Unit")
    gate.shadowType = 0
    gate:SetTrigger(function(unit, flag)
        if kFlags[flag] ~= nil then
            Report.Step("world: " .. unit.gameObject.name .. " " .. kFlags[flag] .. " the gate")
        end
        return 0
    end, Vector3(1, 2, 40))
    return gate
end

return UnitShow
