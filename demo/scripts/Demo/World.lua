-- The demo's world: a floor with a block in its middle, baked into a navigation mesh by the
-- packer. The player walks to a point on the far side of the block (where a player would
-- have tapped), a companion follows, every arrival is reported, and a tap on the companion
-- picks it.
local FightNumbers = require("Demo.FightNumbers")
local Picture = require("Demo.Picture")
local Report = require("Demo.Report")
local ScenePick = require("Demo.ScenePick")
local SeeThrough = require("Demo.SeeThrough")
local UnitShow = require("Demo.UnitShow")
local Wait = require("Lua.Common.Wait")

local World = {}

local kSceneBundle = "assets/scenes/world.unity3d"
local kModelBundle = "assets/models/hero.unity3d"
local kCameraBundle = "assets/camera/camera.unity3d"
-- The tapped point: straight through the block, so the way there goes round it.
local kTapped = Vector3(6, 0, 0.5)

local function spawn(op, name, at)
    local go = op:Instantiate()
    if go == nil then
        error("the hero model did not instantiate", 0)
    end
    go.name = name
    go.transform.position = at
    local unit = go:AddComponent("Unit")
    unit.navEnable = true
    if not unit.navEnable then
        error(name .. " is not on the navigation mesh", 0)
    end
    return unit
end

local function where(v)
    return string.format("(%.1f, %.1f)", v.x, v.z)
end

-- The scene camera, gliding after the player once its opening path has played.
local function follow(unit)
    local go = GameObject.New("Main Camera")
    go:AddComponent("Camera")
    local camera = go:AddComponent("CameraManager")
    unit.cameraSmoothTime = 0.3
    camera.attachUnit = unit
    local bundle = Wait.Done(AssetBundleManager.LoadModelAsync(kCameraBundle, "IntroPath", ""), 10,
        "the camera bundle")
    if bundle.downloadingError ~= nil then
        error("the camera bundle did not load: " .. bundle.downloadingError, 0)
    end
    camera:InitializeFromAssetBundle(bundle.assetBundle)
    camera:PlayCameraPath("IntroPath", function()
        Report.Step("world: the camera's opening path ended at " ..
            where(camera.cachedTransform.position))
    end)
    Wait.Until(function() return camera.isDone end, 10, "the camera's opening path")
    return camera, bundle
end

-- window: the demo's window, which steps aside while the world is touched.
function World.Run(window)
    local level = Wait.Done(AssetBundleManager.LoadLevelAsync(kSceneBundle, "world", true), 10,
        "the world scene")
    if level.downloadingError ~= nil then
        error("the world scene did not load: " .. level.downloadingError, 0)
    end
    local model = Wait.Done(AssetBundleManager.LoadModelAsync(kModelBundle, "Hero", ""), 10,
        "the hero model")
    if model.downloadingError ~= nil then
        error("the hero model did not load: " .. model.downloadingError, 0)
    end
    local player = spawn(model, "Player", Vector3(-6, 0, 0))
    UnitShow.Gate(player)
    -- The ear goes with the player, as it would with a camera that follows it; a step
    -- sound each time the walk's motion begins a loop.
    player.gameObject:AddComponent("AudioListener")
    player.footSE = "step"
    local companion = spawn(model, "Companion", Vector3(-7, 0, 1.5))
    companion.followTarget = player
    local camera, cameraBundle = follow(player)
    Report.Step("world: the player stands at " .. where(player.position) ..
        ", the companion follows it")

    local clearStage = SeeThrough.Watch(player)
    local outcome = nil
    player:FindPathWithAction(kTapped,
        function() outcome = "arrived" end,
        function() outcome = "broken" end, 0.3)
    Report.Step("world: the player walks to the tapped point " .. where(kTapped))
    Wait.Until(function() return outcome ~= nil end, 30, "the player to arrive")
    if outcome ~= "arrived" then
        error("the player's walk was broken", 0)
    end
    Report.Step("world: the player arrived at " .. where(player.position))
    Report.Step("world: the camera looks on from " ..
        where(camera.cachedTransform.position))
    Wait.Until(function()
        return not companion.isNavMoving and
            Vector3.Distance(companion.position, player.position) <= companion.followDis + 1
    end, 30, "the companion to catch up")
    Report.Step("world: the companion arrived beside it at " .. where(companion.position))
    ScenePick.Run(window, camera.gameObject:GetComponent("Camera"), companion)

    -- Struck from the companion's side: knocked back, with a hit on its body and its sound.
    local from = Vector3(player.position.x - companion.position.x, 0,
        player.position.z - companion.position.z)
    FightNumbers.Announce("受到攻击!")
    player:HitBack(from, 1)
    FightNumbers.Hit(player, camera.gameObject:GetComponent("Camera"), { 128, 64 }, 30)
    -- The camera's hit animation shakes it and pulls it in.
    camera:PlayAnimation("Hit", function() Report.Step("world: the camera shook") end, true, true)
    EffectManager.instance:SpawnToBone("hit", player.transform, "Bip001 Spine", 2)
    AudioManager.instance:PlaySE("hit", player.position, 0)
    Report.Step("world: the player is knocked back, hit")
    -- The sparks a moment after the blow, on the player's back.
    coroutine.wait(0.1)
    Picture.Take(window, "hit")
    Wait.Until(function() return camera.isDone end, 5, "the camera's hit animation")
    coroutine.wait(0.5)
    clearStage()
    model:Unload()
    cameraBundle:Unload()
end

return World
