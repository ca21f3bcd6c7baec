-- The demo's dressed character: parts of the hero model (assets/models/hero.unity3d, made
-- from hero.gltf) combined into one skinned mesh on a copy of its skeleton, standing on the
-- stage, pictured, then re-dressed in place with other parts and pictured again.
local Report = require("Demo.Report")
local Wait = require("Lua.Common.Wait")

local Character = {}

local kModelBundle = "assets/models/hero.unity3d"
local kStageBundle = "assets/models/stage.unity3d"
-- Parts separated by ";", each optionally with "@" and a material.
local kFirstKey = "body@body_red;head;hat;sword"
local kSecondKey = "body@body_blue;head;shield"

local loaded = Wait.Loaded

-- The main camera on the world's and the units' layers, under the UI, facing the character;
-- a light from over the camera's shoulder, whose real-time shadow pass draws the character's
-- shadow on the floor.
local function stageCamera()
    -- The stage's camera is the main one while it is pictured: the shadow pass fits its view.
    local previous = Camera.main
    if previous ~= nil then
        previous.gameObject.tag = "Untagged"
    end
    local go = GameObject.New("Stage camera")
    go.tag = "MainCamera"
    local camera = go:AddComponent("Camera")
    camera.clearFlags = CameraClearFlags.SolidColor
    camera.backgroundColor = Vector4.New(0.55, 0.68, 0.82, 1)
    camera.cullingMask = Layer.mkDefault + Layer.mkUnit
    camera.fieldOfView = 40
    camera.depth = 0
    go.transform.position = Vector3(1.2, 1.6, 3.6)
    go.transform:LookAt(Vector3(0, 0.9, 0))
    local light = GameObject.New("Stage light")
    light:AddComponent("Light")
    light.transform.eulerAngles = Vector3(50, 150, 0)
    local shadow = light:AddComponent("WPShadow")
    shadow.shadowMapShader = Shader.Find("Hidden/WPShadowMap")
    return { go, light }, previous
end

local picture = require("Demo.Picture").Take

local function partsOf(hero)
    local renderer = hero:GetComponent("SkinnedMeshRenderer")
    local mesh = renderer.sharedMesh
    return string.format("%d sub-meshes, %d bones", mesh.subMeshCount, #renderer.bones)
end

function Character.Run(window)
    local stageOp = loaded(AssetBundleManager.LoadModelAsync(kStageBundle, "stage", ""), "the stage")
    local stage = stageOp:Instantiate()
    local scene, previousMain = stageCamera()

    local first = loaded(AssetBundleManager.LoadCombineAsync(kModelBundle, kFirstKey),
        "the character's parts")
    local hero = first:Instantiate()
    if hero == nil then
        error("the character was not combined", 0)
    end
    Layer.SetAllLayer(hero.transform, Layer.sUnit)
    Report.Step("character: dressed as " .. kFirstKey .. " (" .. partsOf(hero) .. ")")
    picture(window, "character")

    local second = loaded(AssetBundleManager.LoadCombineAsync(kModelBundle, kSecondKey),
        "the other parts")
    if second:Instantiate(hero) ~= hero then
        error("the character was not re-dressed in place", 0)
    end
    Layer.SetAllLayer(hero.transform, Layer.sUnit)
    Report.Step("character: re-dressed as " .. kSecondKey .. " (" .. partsOf(hero) .. ")")
    picture(window, "character_redressed")

    Object.Destroy(hero)
    Object.Destroy(stage)
    for _, go in ipairs(scene) do
        Object.Destroy(go)
    end
    if previousMain ~= nil and not IsNull(previousMain) then
        previousMain.gameObject.tag = "MainCamera"
    end
    stageOp:Unload()
    AssetBundleManager.ReleaseCombineCache(0)
end

return Character
