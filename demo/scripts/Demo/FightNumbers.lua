-- Fight numbers over a struck character and a tip rising at the top of the screen, from
-- the floating-text manager.
local Report = require("Demo.Report")

local FightNumbers = {}

-- The tip comes first so that it has faded in when the blow lands.
function FightNumbers.Announce(text)
    local tip = UIFloatManager.NewTopTip(text, 30)
    if tip == nil then
        error("the top tip was not shown", 0)
    end
    Report.Step("float: a top tip rises: " .. text)
    coroutine.wait(0.5)
end

-- Damage in red over the unit's head (group 1: they stack), a heal in green beside it.
function FightNumbers.Hit(unit, camera, damages, heal)
    local head = ScreenTool.WorldToScreenPos(unit.position + Vector3(0, 2.2, 0), camera, true)
    local at = Vector2(head.x - ScreenTool.scaleWidth / 2, head.y - ScreenTool.scaleHeight / 2)
    for _, damage in ipairs(damages) do
        UIFloatManager.NewRedFightNum("-" .. damage, at, 1.2, 1)
    end
    UIFloatManager.NewGreenFightNum("+" .. heal, Vector2(at.x + 90, at.y - 40), 1, 0)
    Report.Step(string.format("float: %d fight numbers over %s at (%.0f, %.0f)",
        #damages + 1, unit.gameObject.name, at.x, at.y))
end

return FightNumbers
