-- Camera, gallery, sharing, cloud uploads and location as scripts see them, answered by
-- native_images.json beside this file.
require("testlib")
local cjson = require("cjson")

local sdk = SDKImpl.instance

local function results()
    local got = {}
    return got, function(texture, path) got[#got + 1] = { texture = texture, path = path } end
end

test("a camera shot comes scaled to the limits, a cancelled one as nils", function()
    local got, callback = results()
    sdk:TakeCameraShot(callback, 512, 512, 70)
    eq(SDKBase.s_Quality, 70)
    coroutine.step(2)
    eq(#got, 1)
    eq(got[1].texture.width, 512)
    eq(got[1].texture.height, 426)
    expect(got[1].path:find("_tmpTexture%.jpg$"), got[1].path)
    expect(FileTool.IsFile(got[1].path), "the scaled file is there")
    sdk:TakeCameraShot(callback, 512, 512, 70)
    coroutine.step(2)
    eq(#got, 2)
    eq(got[2].texture, nil)
    eq(got[2].path, nil)
end)

test("a gallery picture through a factory-made delegate", function()
    local got, callback = results()
    sdk:PickImageFromGallery(DelegateFactory.CreateDelegate(SDKBase.CallBackNativeCamera,
        callback), 100, 100, 50)
    coroutine.step(2)
    eq(#got, 1)
    eq(got[1].texture.width, 100)
    eq(got[1].texture.height, 83)
end)

test("a share to one platform answers with its request id", function()
    local got = {}
    sdk:CallShare(cjson.encode({ text = "hi", screenshotWithQRCode = true,
        singlePlatform = "WeChat" }), function(json) got[#got + 1] = cjson.decode(json) end)
    sdk:CallShare(cjson.encode({ text = "no one listens", singlePlatform = "QQ" }), nil)
    coroutine.step(3)
    eq(#got, 1)
    eq(got[1].state, 1)
    eq(got[1].platformType, 2)
    expect(got[1].reqID >= 1, "a request id")
end)

test("cloud uploads: signature, digest and body", function()
    local mime = require("mime")
    local signed = mime.unb64(SDKImpl.QCloudCosSignature("a=1", "secret"))
    eq(#signed, 20 + 3)
    eq(signed:sub(21), "a=1")
    local path = Application.persistentDataPath .. "/upload.txt"
    local f = io.open(path, "wb")
    f:write("abc")
    f:close()
    eq(SDKImpl.QCloudCosComputeFileSHA1(path), "a9993e364706816aba3e25717850c26c9cd0d89d")
    raises(function() SDKImpl.QCloudCosComputeFileSHA1(path .. ".missing") end, "cannot open")
    local body = SDKImpl.QCloudCosBuildUploadContent(cjson.encode({ boundary = "B",
        contentDispositions = { key = "k" }, localFile = path }))
    eq(body, '\r\n--B\r\nContent-Disposition: form-data; name="key"\r\n\r\nk' ..
        '\r\n--B\r\nContent-Disposition: form-data; name="fileContent"; filename="upload.txt"' ..
        '\r\nContent-Type: application/octet-stream\r\n\r\nabc\r\n--B--\r\n')
    raises(function() SDKImpl.QCloudCosBuildUploadContent("{}") end, "no \"boundary\"")
    raises(function()
        SDKImpl.QCloudCosBuildUploadContent(cjson.encode({ boundary = "B",
            contentDispositions = { ['k"\r\nX-Evil: 1'] = "v" } }))
    end, "is not allowed")
end)

test("the location follows its route once started", function()
    eq(LocationTool.status, 0)
    expect(LocationTool.isEnabledByUser, "enabled")
    LocationTool.Start(10, 1)
    eq(LocationTool.status, 1)
    coroutine.wait(0.6)
    eq(LocationTool.status, 2)
    expect(math.abs(LocationTool.latitude - 30) < 0.05, tostring(LocationTool.latitude))
    coroutine.wait(5)
    expect(math.abs(LocationTool.latitude - 30.5) < 0.05, tostring(LocationTool.latitude))
    expect(LocationTool.timestamp > 1700000000, "a time of fix")
    LocationTool.Stop()
    eq(LocationTool.status, 0)
end)

done()
