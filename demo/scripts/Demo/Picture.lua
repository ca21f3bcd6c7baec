-- A snapshot of the scene behind the demo's window: the window's own pieces step aside while
-- it is taken. Returns the picture's path (nil when snapshots are off).
local Picture = {}

function Picture.Take(window, label)
    local hidden = {}
    if window ~= nil then
        local root = window.gameObject.transform
        for _, name in ipairs({ "Background", "Panel" }) do
            local t = root:Find(name)
            if t ~= nil and t.gameObject.activeSelf then
                t.gameObject:SetActive(false)
                hidden[#hidden + 1] = t.gameObject
            end
        end
    end
    coroutine.step(1)
    local path = Snapshot.enabled and Snapshot.Take(label) or nil
    coroutine.step(1)
    for _, go in ipairs(hidden) do
        go:SetActive(true)
    end
    return path
end

return Picture
