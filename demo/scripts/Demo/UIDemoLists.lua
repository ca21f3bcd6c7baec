-- The demo window's lists and widgets: a bag of 10,000 items in a recycling list, a paged
-- list of three pages, a toggle tree for the settings, and a slot that takes items dragged
-- from the bag. Run walks through them as a player would, with the demo's own finger for
-- the drag (nobody touches a headless run).
local Report = require("Demo.Report")
local Touch = require("Demo.Touch")

local UIDemoLists = {}
UIDemoLists.__index = UIDemoLists

local kBagCount = 10000
local kBagTarget = 5000
local kRowHeight = 60
-- Items the bag makes: its 10 visible rows of 2 and a row more; new items become active one
-- a frame.
local kBagItems = 22
-- The bag's shown item dragged onto the slot: the first of its third shown row.
local kDraggedLocal = 4
local kDragFrames = 12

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
    self.settings = find(root, "SettingsView/Settings", "UIToggleTree")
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
        self.dropped = index
        Report.Step("item " .. (index + 1) .. " dropped on the slot")
    end
    return self
end

-- Scrolls the bag to an item by script, then on by hand a row a frame; pages; picks a setting.
function UIDemoLists:Run()
    coroutine.step(kBagItems)
    self.bag:ScrollToGlobalIndex(kBagTarget)
    coroutine.step()
    coroutine.step()
    local shown = self.bag:GetItemByGlobalIndex(kBagTarget)
    if shown == nil then
        error("the bag does not show item " .. (kBagTarget + 1), 0)
    end
    Report.Step("bag at item " .. (kBagTarget + 1) .. " of " .. self.bag.ItemsCount)
    local content = self.bag.gameObject:GetComponent("RectTransform")
    for i = 1, 30 do
        local p = content.anchoredPosition
        p.y = p.y + kRowHeight / 3
        content.anchoredPosition = p
        coroutine.step()
        if i == 16 and Snapshot.enabled then
            Snapshot.Take("lists")  -- mid-scroll, a row cut by the view's top
        end
    end
    Report.Step("bag scrolled to item " .. (self.bag:GetItemGlobalIndex(self.bag:GetItemByLocalIndex(0)) + 1))

    self.pages:ScrollToPage(1)
    coroutine.step()
    Report.Step("page " .. (self.pages.currentPageIndex + 1) .. " of " .. self.pages.pageCount)

    self.settings:SelectIndex(1, 1)
    self:DragToSlot()
end

-- Presses a shown bag item, drags it onto the slot and lifts the finger there.
function UIDemoLists:DragToSlot()
    local item = self.bag:GetItemByLocalIndex(kDraggedLocal)
    local index = item and self.bag:GetItemGlobalIndex(item) or -1
    if index < 0 then
        error("the bag shows no item to drag", 0)
    end
    local fromX, fromY = Touch.ScreenOf(item:GetComponent("RectTransform"))
    local toX, toY = Touch.ScreenOf(self.slot.gameObject:GetComponent("RectTransform"))
    self.dropped = nil
    if not SimulatedTouches.Drag(fromX, fromY, toX, toY, kDragFrames) then
        error("the drag was not queued", 0)
    end
    Touch.Until(kDragFrames / 2, "the drag to go halfway")
    if Snapshot.enabled then
        Snapshot.Take("drag")  -- the item's ghost under the finger
    end
    Touch.Until(0, "the drag to end")
    if self.dropped ~= index then
        error("item " .. (index + 1) .. " did not drop on the slot", 0)
    end
end

return UIDemoLists
