-- The occlusion effect in the world: the walking player is dressed and the world's ground
-- and block are made visible; when the player passes behind the block, a camera on the
-- block's other side pictures it ("occlusion"), the player showing through the block as a
-- tinted silhouette. The stage stays for the rest of the world's scenes (the blow's sparks are
-- pictured on the dressed player); the function Watch returns takes it away.
local Picture = require("Demo.Picture")
local Report = require("Demo.Report")
local UIDemo = require("Demo.UIDemo")
local Wait = require("Lua.Common.Wait")

local SeeThrough = {}

local kModelBundle = "assets/models/hero.unity3d"
local kBlockBundle = "assets/models/block.unity3d"
local kDress = "body@body_blue;head;hat"
-- The block's half-size: the player is behind it while within this of its middle.
local kHalf = 2

local loaded = Wait.Loaded

-- A camera across the block from the player, looking at it through the block.
local function viewFrom(side)
    local go = GameObject.New("See-through camera")
    local camera = go:AddComponent("Camera")
    camera.clearFlags = CameraClearFlags.SolidColor
    camera.backgroundColor = Vector4.New(0.55, 0.68, 0.82, 1)
    camera.fieldOfView = 45
    camera.depth = 5
    camera.depthTextureMode = DepthTextureMode.Depth
    go.transform.position = Vector3(1.5, 2.4, -9 * side)
    go.transform:LookAt(Vector3(0, 0.8, 2.5 * side))
    local effect = go:AddComponent("ImageEffectOcclusion")
    local material = Material.New("Hidden/ImageEffectOcclusion")
    material.color = Vector4.New(0.25, 0.75, 1, 0.7)
    effect.occlusionMaterial = material
    effect.depthOnlyShader = Shader.Find("Hidden/DepthOnly")
    effect.cullingMask = Layer.mkUnit + Layer.mkPlayer
    return go
end

-- The stage's sun, over the world camera's left shoulder (the camera looks along a yaw of about
-- 300 degrees, so the player's shadow falls to its side),
-- or behind the see-through camera while it pictures.
local kSunForWorld = Vector3(50, 250, 0)
local kSunForView = Vector3(50, -30, 0)

-- Prepares the look and watches the player's walk from a coroutine of its own; returns the
-- function that takes the look away.
function SeeThrough.Watch(player)
    local dress = loaded(AssetBundleManager.LoadCombineAsync(kModelBundle, kDress), "the dress")
    local body = dress:Instantiate()
    body.transform:SetParent(player.transform, false)
    Layer.SetAllLayer(body.transform, Layer.sUnit)
    local blockOp = loaded(AssetBundleManager.LoadModelAsync(kBlockBundle, "block", ""),
        "the block")
    local block = blockOp:Instantiate()
    local sun = GameObject.New("Stage sun")
    sun:AddComponent("Light")
    sun.transform.eulerAngles = kSunForWorld
    -- The followed player casts its real-time shadow on the ground (the pass fits the main
    -- camera's view: the world's camera).
    sun:AddComponent("WPShadow").shadowMapShader = Shader.Find("Hidden/WPShadowMap")
    coroutine.start(function()
        local ok, err = pcall(function()
            Wait.Until(function() return player.isNavMoving end, 10, "the player to walk")
            Wait.Until(function()
                local p = player.position
                return math.abs(p.x) < 1 and math.abs(p.z) > kHalf or not player.isNavMoving
            end, 30, "the player to pass the block")
            if not player.isNavMoving then
                Report.Step("world: the player never passed behind the block")
                return
            end
            local side = player.position.z > 0 and 1 or -1
            local view = viewFrom(side)
            sun.transform.eulerAngles = kSunForView
            Picture.Take(UIDemo.current, "occlusion")
            Report.Step("world: the player is seen through the block")
            Object.Destroy(view)
            sun.transform.eulerAngles = kSunForWorld
        end)
        if not ok then
            Report.Fail("the see-through picture: " .. tostring(err))
        end
    end)
    return function()
        Object.Destroy(sun)
        Object.Destroy(block)
        Object.Destroy(body)
        blockOp:Unload()
    end
end

return SeeThrough
