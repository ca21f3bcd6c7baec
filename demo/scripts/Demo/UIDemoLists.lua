-- The demo window's lists and widgets: a bag of 10,000 items in a recycling list, a paged
-- list of three pages, a toggle tree for the settings, and a slot that takes items dragged
-- from the bag. Run walks through them as a player would (nobody touches a headless run).
local Report = require("Demo.Report")

local UIDemoLists = {}
UIDemoLists.__index = UIDemoLists

local kBagCount = 10000
local kBagTarget = 5000
local kRowHeight = 60

local function find(root, path, typeName)
    local t = root:Find(path)
    if t == nil then
        error("UIDemo has no " .. path, 0)
    end
    local c = t.gameObject:GetComponent(typeName)
    if c == nil then
        error(path .. " has no " .. typeName, 0)
    end
    return c
end

local function setLabel(go, text)
    go.transform:Find("Label").gameObject:GetComponent("Text").text = text
end

function UIDemoLists.New(root)
    local self = setmetatable({}, UIDemoLists)
    self.bag = find(root, "Bag/Content", "UILoop")
    self.pages = find(root, "Pages/Content", "UILoopPage")
    self.settings = find(root, "Settings", "UIToggleTree")
    self.slot = find(root, "Slot", "UIDragDropObject")

    self.bag.onUpdate = function(index, go) setLabel(go, "Item " .. (index + 1)) end
    self.bag.ItemsCount = kBagCount
    self.pages.onUpdate = function(index, go) setLabel(go, tostring(index + 1)) end
    self.pages:UpdateAll()

    self.settings.onChanged = function(first, second)
        Report.Step(string.format("setting %d.%d chosen", first + 1, second + 1))
    end
    self.settings:BeginAdd()
    self.settings:AddFirst("Sound")
    self.settings:AddSecond("Music")
    self.settings:AddSecond("Effects")
    self.settings:AddFirst("Screen")
    self.settings:AddSecond("Bright")
    self.settings:AddSecond("Dark")
    self.settings:EndAdd()

    self.slot.onDropAction = function(go)
        local index = self.bag:GetItemGlobalIndex(go)
        Report.Step("item " .. (index + 1) .. " dropped on the slot")
    end
    return self
end

-- Scrolls the bag to an item by script, then on by hand a row a frame; pages; picks a setting.
function UIDemoLists:Run()
    self.bag:ScrollToGlobalIndex(kBagTarget)
    coroutine.step()
    coroutine.step()
    local shown = self.bag:GetItemByGlobalIndex(kBagTarget)
    if shown == nil then
        error("the bag does not show item " .. (kBagTarget + 1), 0)
    end
    Report.Step("bag at item " .. (kBagTarget + 1) .. " of " .. self.bag.ItemsCount)
    local content = self.bag.gameObject:GetComponent("RectTransform")
    for _ = 1, 30 do
        local p = content.anchoredPosition
        p.y = p.y + kRowHeight / 3
        content.anchoredPosition = p
        coroutine.step()
    end
    Report.Step("bag scrolled to item " .. (self.bag:GetItemGlobalIndex(self.bag:GetItemByLocalIndex(0)) + 1))

    self.pages:ScrollToPage(1)
    coroutine.step()
    Report.Step("page " .. (self.pages.currentPageIndex + 1) .. " of " .. self.pages.pageCount)

    self.settings:SelectIndex(1, 1)
end

return UIDemoLists
