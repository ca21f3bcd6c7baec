-- The native SDK as scripts see it, answered by native_test.json beside this file.
require("testlib")
local cjson = require("cjson")

local sdk = SDKImpl.instance

local function answers()
    local got = {}
    sdk.sdkCallback = function(json) got[#got + 1] = cjson.decode(json) end
    return got
end

test("the instance is one scene object named SDK", function()
    expect(sdk ~= nil, "an instance")
    eq(SDKImpl.instance, sdk)
    eq(sdk.gameObject.name, "SDK")
    eq(sdk:GetPlatformName(), "Android_brask_qelm")
    eq(sdk:GetChannelID(), "qelm_cn")
    eq(sdk:GetDeviceId(), "")
    expect(tonumber(SDKImpl.GetTimeStamp()) > 1700000000, "a time stamp in seconds")
end)

test("login answers through the callback with user and token", function()
    local got = answers()
    sdk:Login(cjson.encode({account = "veldor"}))
    coroutine.step(1)
    eq(#got, 0)
    coroutine.step(2)
    eq(#got, 1)
    eq(got[1].userId, "10001")
    eq(got[1].token, "tk-9f2")
end)

test("a payment is paid, the next one cancelled", function()
    local got = answers()
    sdk:Pay(cjson.encode({orderId = "A1"}))
    sdk:Pay(cjson.encode({orderId = "A2"}))
    coroutine.step(2)
    eq(#got, 2)
    eq(got[1].code, 0)
    eq(got[1].orderId, "A1")
    eq(got[2].code, -2)
    eq(got[2].orderId, "A2")
end)

test("a failing Java call raises its error in the script", function()
    raises(function() sdk:OpenMap("{}") end, "no map application")
end)

test("a delegate made by the factory serves as the callback", function()
    local got = {}
    sdk.sdkCallback = DelegateFactory.CreateDelegate(SDKBase.SDKCallback,
        function(json) got[#got + 1] = json end)
    sdk:OnSDK('{"direct":1}')
    eq(got[1], '{"direct":1}')
    sdk.sdkCallback = nil
    eq(sdk.sdkCallback, nil)
end)

test("gallery limits are kept", function()
    eq(SDKBase.s_WidthMax, 512)
    sdk:PickImageFromGallery(function() end, 256, 128, 60)
    eq(SDKBase.s_WidthMax, 256)
    eq(SDKBase.s_HeightMax, 128)
    eq(SDKBase.s_Quality, 60)
end)

test("the log file takes entries and hands them on, secrets masked", function()
    local heard = {}
    DebugTool.logWritedCallback = function(message, stackTrace, level)
        heard[#heard + 1] = message
    end
    DebugTool.Initializer(3)
    expect(DebugTool.logWritePath:find("/Logs/%d%d%d%d%-%d%d%-%d%d%-%d%d%.txt$"),
        "an hourly file: " .. DebugTool.logWritePath)
    Debug.Log('answer {"token":"tk-9f2"}')
    eq(heard[#heard], 'answer {"token":"***"}')
    local tail = DebugTool.ReadCurrentLog(0)
    expect(tail:find('answer {"token":"***"}', 1, true), tail)
    expect(not tail:find("tk-9f2", 1, true), "no token in the file")
    DebugTool.logWritedCallback = nil
end)

done()
