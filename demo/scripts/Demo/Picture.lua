-- The scene behind the demo's window: the window's own pieces step aside for a snapshot (or
-- a tap) and come back after it.
local Picture = {}

-- Hides the window's backdrop (none without a window); returns the function that shows it
-- again.
function Picture.StepAside(window)
    local hidden = {}
    if window ~= nil then
        local root = window.gameObject.transform
        for _, name in ipairs({ "Background", "Panel", "FxArea" }) do
            local t = root:Find(name)
            if t ~= nil and t.gameObject.activeSelf then
                t.gameObject:SetActive(false)
                hidden[#hidden + 1] = t.gameObject
            end
        end
    end
    return function()
        for _, go in ipairs(hidden) do
            go:SetActive(true)
        end
    end
end

-- Returns the picture's path (nil when snapshots are off).
function Picture.Take(window, label)
    local comeBack = Picture.StepAside(window)
    coroutine.step(1)
    local path = Snapshot.enabled and Snapshot.Take(label) or nil
    coroutine.step(1)
    comeBack()
    return path
end

return Picture
