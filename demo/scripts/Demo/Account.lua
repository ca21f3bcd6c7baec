-- The player's account and the shop, through the phone's SDK: the login answers with a
-- user id and token, one item is bought and a second payment is cancelled by the player.
local cjson = require("cjson")
local Report = require("Demo.Report")

local Account = {}

local kItem = "gem_pack_60"
-- Five seconds at 30 frames a second.
local kAnswerFrames = 150

function Account.Run()
    local sdk = SDKImpl.instance
    local answers = {}
    sdk.sdkCallback = function(json)
        answers[#answers + 1] = cjson.decode(json)
    end
    -- The native side answers within a few game seconds, or there is none (a desktop
    -- run without one): then nil.
    local function answer()
        local n = #answers + 1
        for _ = 1, kAnswerFrames do
            if #answers >= n then
                return answers[n]
            end
            coroutine.step()
        end
        return answers[n]
    end

    sdk:Login(cjson.encode({ account = "veldor" }))
    local login = answer()
    if login == nil then
        Report.Step("no native side answered the login: playing as a guest")
        sdk.sdkCallback = nil
        return
    end
    if login.code ~= 0 or login.token == nil then
        error("login refused: " .. tostring(login.msg), 0)
    end
    DebugTool.CrashReportSetUserID(login.userId)
    Report.Step("logged in through the SDK as " .. login.userId)

    sdk:Pay(cjson.encode({ orderId = "demo-1", item = kItem, price = 6 }))
    local paid = answer()
    if paid == nil or paid.code ~= 0 then
        error("the payment failed: " .. tostring(paid and paid.msg or "no answer"), 0)
    end
    Report.Step("bought " .. kItem .. " (order " .. paid.orderId .. ")")

    sdk:Pay(cjson.encode({ orderId = "demo-2", item = kItem, price = 6 }))
    local cancelled = answer()
    if cancelled == nil or cancelled.code == 0 then
        error("the second payment was not cancelled", 0)
    end
    Report.Step("second payment cancelled (order " .. cancelled.orderId .. ")")
    sdk.sdkCallback = nil
end

return Account
