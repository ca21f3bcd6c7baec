-- A screenshot with the game's QR code in its corner is shared to one platform through the
-- phone's share SDK, then the phone's location is read along the player's walk.
local cjson = require("cjson")
local Report = require("Demo.Report")

local ShareLocation = {}

-- Five seconds at 30 frames a second.
local kAnswerFrames = 150

local function until_(done)
    for _ = 1, kAnswerFrames do
        if done() then
            return true
        end
        coroutine.step()
    end
    return done()
end

local function share()
    local sdk = SDKImpl.instance
    local result
    sdk:CallShare(cjson.encode({
        title = "Veldor",
        text = "Come and play with me",
        url = "https://ruzezodar.com/qelm/invite",
        screenshotWithQRCode = true,
        singlePlatform = "WeChat",
    }), function(json) result = cjson.decode(json) end)
    if not until_(function() return result ~= nil end) then
        Report.Step("no share SDK answered: nothing shared")
        return
    end
    if result.state ~= 1 then
        error("the share failed with state " .. tostring(result.state), 0)
    end
    Report.Step(string.format("shared the screenshot with its QR code (request %d, platform %d)",
        result.reqID, result.platformType))
end

local function locate()
    if not LocationTool.isEnabledByUser then
        Report.Step("location is off on this device")
        return
    end
    LocationTool.Start(10, 5)
    until_(function() return LocationTool.status ~= 1 end)
    if LocationTool.status ~= 2 then
        error("the location service did not start (status " .. LocationTool.status .. ")", 0)
    end
    local function where()
        return string.format("%.4f, %.4f (within %.0f m)", LocationTool.latitude,
            LocationTool.longitude, LocationTool.horizontalAccuracy)
    end
    Report.Step("location " .. where())
    coroutine.wait(2)
    Report.Step("two seconds later at " .. where())
    LocationTool.Stop()
end

function ShareLocation.Run()
    share()
    locate()
end

return ShareLocation
