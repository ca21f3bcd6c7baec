-- A chat line of rich text above the demo window's panel: a link to an item, then a coin
-- drawn inline from the RichIcons atlas. The demo's finger taps the link through the
-- pointer; its parameter and box reach the handler (and the trace's rich_text_link line).
local Report = require("Demo.Report")
local Touch = require("Demo.Touch")
local Wait = require("Lua.Common.Wait")

local RichTextDemo = {}

local kLine = "<sup=item:1001>[Dragon Sword]</sup> dropped! Sold for 30 "
    .. "<quad name=RichIcons#coin size=26 width=1/> gold"
-- Half the line's width in canvas units; the link starts at its left edge.
local kHalfWidth = 360

function RichTextDemo.Run(window)
    local line = window:Child("RichLine")
    local rich = line:GetComponent("RichText")
    local clicked = nil
    rich.onHrefClick = function(_, param, rect)
        clicked = { param = param, rect = rect }
    end
    rich.text = kLine
    coroutine.step(2)  -- laid out, then its underline and coin placed

    local x, y = Touch.ScreenOf(line:GetComponent("RectTransform"))
    SimulatedTouches.Tap(x - (kHalfWidth - 40) / ScreenTool.scaleFactor, y)
    Touch.Until(0, "the tap on the rich text's link")
    Wait.Until(function() return clicked ~= nil end, 2, "the rich text's link click")
    local r = clicked.rect
    Report.Step(string.format("rich text: link %s clicked, box %.0f %.0f %.0f %.0f", clicked.param,
        r.x, r.y, r.z, r.w))
end

return RichTextDemo
