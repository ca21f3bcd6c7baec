-- One line a step in the engine log ("demo: ..."), and the same text on the window's status
-- line once the window is there.
local Report = {}

local sink = nil

-- fn(text, failed) shows a step; nil stops showing.
function Report.SetSink(fn)
    sink = fn
end

function Report.Step(text)
    print("demo: " .. text)
    if sink then
        sink(text, false)
    end
end

function Report.Fail(why)
    print("demo: failed: " .. tostring(why))
    if sink then
        sink("failed: " .. tostring(why), true)
    end
end

return Report
