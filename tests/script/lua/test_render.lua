-- Render classes through the real host, and snapshots (run with --snapshot and a small
-- screen: see tests/CMakeLists.txt).
require("testlib")

test("cameras, materials and renderers", function()
    local go = GameObject.New("scene camera")
    local camera = go:AddComponent("Camera")
    camera.clearFlags = CameraClearFlags.SolidColor
    eq(camera.clearFlags, 2)
    camera.backgroundColor = Vector4.New(0, 0.5, 0, 1)
    eq(camera.backgroundColor, Vector4.New(0, 0.5, 0, 1))
    camera.rect = Vector4.New(0, 0, 0.5, 1)
    eq(camera.pixelWidth, Screen.width / 2)
    raises(function() camera.clearFlags = 9 end, "clearFlags 9 is not 1 to 4")
    local found = false
    for _, c in ipairs(Camera.allCameras) do
        found = found or c == camera
    end
    expect(found, "listed among the cameras")

    local material = Material.New("Unlit/Color")
    eq(material.shader, "Unlit/Color")
    material.color = Vector4.New(1, 0, 0, 1)
    material:SetFloat("_Glossiness", 0.25)
    near(material:GetFloat("_Glossiness"), 0.25)
    expect(material:HasProperty("_Glossiness"))
    expect(not material:HasProperty("_Nothing"))
    local box = GameObject.New("box")
    local renderer = box:AddComponent("MeshRenderer")
    eq(renderer.sharedMaterial, nil)
    renderer.sharedMaterial = material
    eq(renderer.sharedMaterial, material)
    local own = renderer.material
    expect(own ~= material, "the renderer's own copy")
    eq(own.color, Vector4.New(1, 0, 0, 1))
    eq(#renderer.sharedMaterials, 1)
    expect(Shader.PropertyToID("_Color") > 0)
    eq(Shader.PropertyToID("_Color"), Shader.PropertyToID("_Color"))
    local skinned = box:AddComponent("SkinnedMeshRenderer")
    eq(skinned.sharedMesh, nil)
    skinned.bones = { box.transform, go.transform }
    eq(#skinned.bones, 2)
    eq(skinned.bones[2], go.transform)
    local texture = RenderTexture.GetTemporary(32, 16)
    eq(texture.width, 32)
    RenderTexture.ReleaseTemporary(texture)
    Object.Destroy(go)
    Object.Destroy(box)
end)

test("the occlusion effect and the post-processing wrapper", function()
    local go = GameObject.New("see-through camera")
    local camera = go:AddComponent("Camera")
    eq(camera.depthTextureMode, DepthTextureMode.None)
    local effect = go:AddComponent("ImageEffectOcclusion")
    expect(not effect.enableDepthTexture)
    camera.depthTextureMode = DepthTextureMode.Depth
    expect(effect.enableDepthTexture)
    eq(effect.cullingMask, Layer.mkUnit + Layer.mkPlayer)
    effect.cullingMask = Layer.mkPlayer
    eq(effect.cullingMask, Layer.mkPlayer)
    local material = Material.New("Hidden/ImageEffectOcclusion")
    effect.occlusionMaterial = material
    eq(effect.occlusionMaterial, material)
    effect.depthOnlyShader = Shader.Find("Hidden/DepthOnly")
    eq(effect.depthOnlyShader, Shader.Find("Hidden/DepthOnly"))
    camera:Render()
    expect(material:GetTexture("_DepthMap") ~= nil, "the depth texture given to the material")
    camera.allowHDR = false
    expect(not camera.allowHDR)
    Object.Destroy(go)

    -- `veldor lua` has no built-in resources: no profile, so the wrapper does nothing.
    local wrapper = GameObject.New("wrapper"):AddComponent("PostProcessingWrapper")
    eq(wrapper.gameObject.name, "PostProcessingWrapper")
    expect(not wrapper:SetConfig('{"hdr": {"enable": false}}'))
    expect(wrapper.hdrEnable)
    expect(wrapper.postProcessingEnable)
    QualitySettings.antiAliasing = 4
    eq(QualitySettings.antiAliasing, 4)
    QualitySettings.antiAliasing = 0
    Object.Destroy(wrapper.gameObject)
end)

test("snapshots when asked", function()
    expect(Snapshot.enabled)
    coroutine.step(1)  -- in a frame: drawn at its end
    local path = Snapshot.Take("lua test")
    expect(path:find("-lua_test.png$"), path)
    coroutine.step(1)
    local file = io.open(path, "rb")
    expect(file ~= nil, "written by the end of the frame")
    if file then
        eq(file:read(4), "\137PNG")
        file:close()
    end
    eq(Snapshot.written[#Snapshot.written], path)
end)

test("the shadow pass and its settings are values", function()
    local high = WPShadowSetting.DefaultHigh
    eq(high.cullingMask, 0x28300)
    eq(high.resolution, 3)
    near(high.shadowDistance, 13)
    eq(high.antiAliasing, ShadowAnitAliasing.X2)
    high.shadowDistance = 4
    near(WPShadowSetting.DefaultHigh.shadowDistance, 13, nil, "a preset is a fresh copy")
    eq(WPShadowPlatform.DefaultPC.highSetting.antiAliasing, ShadowAnitAliasing.X4)
    eq(WPShadowPlatform.DefaultAndroid.lowSetting.cullingMask, 0)

    local eye = GameObject.New("shadow eye")
    eye.tag = "MainCamera"
    local camera = eye:AddComponent("Camera")
    local sun = GameObject.New("shadow sun")
    sun:AddComponent("Light")
    local shadow = sun:AddComponent("WPShadow")
    shadow.shadowMapShader = Shader.Find("Hidden/WPShadowMap")
    local platform = shadow.androidSetting
    platform.highSetting = high
    shadow.androidSetting = platform
    near(shadow.androidSetting.highSetting.shadowDistance, 4, nil, "written back whole")
    raises(function() shadow.pcSetting = nil end, "WPShadowPlatform")
    coroutine.step(1)
    eq(WPShadow.activeCullingMask, 0x28300)
    camera.cullingMask = 1
    coroutine.step(1)
    eq(WPShadow.activeCullingMask, 0, "the camera draws none of its layers")
    Object.Destroy(sun)
    Object.Destroy(eye)
end)

done()
