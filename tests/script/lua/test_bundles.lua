-- AssetBundleManager and its operations from scripts, where they run without a server.
require("testlib")

local M = AssetBundleManager

test("platform folders", function()
    local cases = {
        { RuntimePlatform.Android, "Android" }, { RuntimePlatform.IPhonePlayer, "iOS" },
        { RuntimePlatform.WindowsPlayer, "Windows" }, { RuntimePlatform.OSXPlayer, "OSX" },
        { "Android", "Android" }, { "IPhonePlayer", "iOS" },
    }
    for _, c in ipairs(cases) do
        eq(M.GetPlatformFolder(c[1]), c[2], tostring(c[1]))
    end
    raises(function() M.GetPlatformFolder(RuntimePlatform.LinuxPlayer) end, "GetPlatformFolder: LinuxPlayer")
    raises(function() M.GetPlatformFolder("LinuxPlayer") end, "GetPlatformFolder: LinuxPlayer")
    raises(function() M.GetPlatformFolder(99) end, "no platform 99")
    eq(M.GetPlatformFolder(Application.platform), "Android", "Application.platform is a platform name")
end)

test("the app data path on Android", function()
    local url = M.GetAppDataPath(true)
    eq(url:sub(1, #"jar:file://"), "jar:file://")
    eq(url:sub(-#"!/assets/"), "!/assets/")
    local path = M.GetAppDataPath(false)
    eq("jar:file://" .. path, url, "without the file protocol the prefix is left out")
end)

test("settings are readable, not writable", function()
    eq(type(M.remoteDownloadingURL), "string")
    eq(type(M.localDownloadingURL), "string")
    eq(M.currentVariants, nil)
    eq(M.curAssetBundleManifest, nil)
    for _, name in ipairs({ "remoteDownloadingURL", "localDownloadingURL", "currentVariants", "curAssetBundleManifest" }) do
        raises(function() M[name] = "x" end, "read-only", name)
    end
end)

test("an unknown bundle never completes and reports no error", function()
    local ops = {
        M.LoadBundleAsync("assets/unknown.unity3d"),
        M.LoadAssetAsync("assets/unknown.unity3d", "config.txt", "TextAsset"),
        M.LoadModelAsync("assets/unknown.unity3d", "Hero", "HeroMat"),
        M.LoadLevelAsync("assets/unknown.unity3d", "Town", true),
    }
    local classes = { "AssetBundleLoadOperation", "AssetBundleLoadAssetOperation", "AssetBundleLoadModelOperation",
        "AssetBundleLoadLevelOperation" }
    coroutine.step(10)
    for i, op in ipairs(ops) do
        local name = classes[i]
        eq(getmetatable(op).__name, name)
        eq(op.isDone, false, name)
        eq(op:MoveNext(), true, name)
        eq(op.process, 0, name)
        eq(op.downloadingError, nil, name)
        eq(op.assetBundle, nil, name)
        eq(op.Current, nil, name)
        eq(op.assetBundleName, "assets/unknown.unity3d", name)
        op:Reset()
    end
    eq(ops[2]:GetAsset(), nil)
    eq(ops[3]:Instantiate(), nil, "a model that is not loaded makes nothing")
    eq(ops[3]:Instantiate(GameObject.Find("nobody")), nil)
    for _, op in ipairs(ops) do
        eq(op:Unload(), true)
        eq(op.isDone, true, "done once unloaded")
        eq(op:Unload(), false, "only once")
        eq(coroutine.waitfor(op), op)
    end
    M.UnloadAssetBundle("assets/unknown.unity3d")
    M.UnloadUnusedAssets()
end)

test("asset types are named as classes", function()
    for _, name in ipairs({ "TextAsset", "BinaryAsset", "GameObject", "AssetBundleManifest", "Scene", "Texture2D",
        "AudioClip", "Material", "Mesh", "text", "template" }) do
        local op = AssetBundleLoadAssetOperation.New("assets/a.unity3d", "a", name)
        eq(getmetatable(op).__name, "AssetBundleLoadAssetOperation", name)
    end
    local called = AssetBundleLoadAssetOperation("assets/a.unity3d", "a", "TextAsset")
    eq(called.assetBundleName, "assets/a.unity3d", "the class can be called as its constructor")
    eq(called:GetAsset(), nil)
    raises(function() AssetBundleLoadAssetOperation.New("assets/a.unity3d", "a", "Sprite") end,
        "unknown asset type 'Sprite'")
    raises(function() M.LoadAssetAsync("assets/a.unity3d", "a", 3) end, "string expected")
end)

test("a local file request", function()
    -- No built-in folder URL is set here, so the request is only made and dropped.
    local www = M.LoadLocalFileAsync("no-such-file.txt")
    eq(getmetatable(www).__name, "WWW")
    eq(www.url, M.localDownloadingURL .. "no-such-file.txt")
    www:Dispose()
    eq(www.isDone, true, "done once disposed")
    expect(www.error ~= "", "with an error")
    eq(www.assetBundle, nil)
end)

test("textures bound by file name", function()
    local go = GameObject.New("picture")
    eq(Texture2DReferenceBind.GetTexture2D("none.png"), nil)
    eq(Texture2DReferenceBind.Check(go, "none.png"), nil, "nothing bound: nothing recorded")
    eq(Texture2DReferenceBind.Check(go, "none.png", nil), nil)
    Texture2DReferenceBind.UnloadUnusedAssets()
    Object.Destroy(go)
end)

done()
