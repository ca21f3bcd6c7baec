-- The sound and effect services and the engine's sound and particle classes from scripts.
require("testlib")

test("audio manager settings, volumes and switches", function()
    local audio = AudioManager.instance
    expect(audio ~= nil, "made on first use")
    eq(AudioManager.maxSePoolSize, 32)
    eq(AudioManager.min3dSeDis, 4)
    eq(AudioManager.max3dSeDis, 8)
    near(AudioManager.minGapSameSe, 0.2)
    eq(AudioManager.minDisSameSe, 8)
    AudioManager.minDisSameSe = 3
    eq(AudioManager.minDisSameSe, 3)
    eq(audio.seVolume, 0.5)
    audio.seVolume = 7
    eq(audio.seVolume, 1, "clamped")
    audio.seEnable = false
    eq(audio.seVolume, 0)
    audio.seEnable = true
    eq(audio.seVolume, 0.5)
    audio.bgEnable = false
    eq(audio.bgVolume, 0)
    audio.globalEnable = false
    eq(AudioListener.volume, 0)
    audio.globalEnable = true
    eq(audio.globalEnable, true)
    eq(audio:Contains("anything"), false)
    eq(audio:PlaySE("missing", Vector3(1, 2, 3), 0), nil)
    eq(audio:PlayUniqueSE("missing", 1, Vector3(0, 0, 0), true, 0), false)
    eq(audio:PlayUniqueUISE("", 1, true), false)
    audio:PlayUISE("missing")
    local signal = audio:PlayBgAsync("missing")
    eq(signal.isDone, true, "no bundle holds it: done at once")
    audio:Clear()
end)

test("effects spawn placeholders for unknown names and pool them", function()
    local fx = EffectManager.instance
    expect(fx ~= nil)
    eq(fx:IsExisted("hit"), false)
    eq(fx:Spawn("", Vector3(0, 0, 0), Quaternion(0, 0, 0, 1), nil, 0), nil)
    local parent = GameObject.New("parent")
    local node = fx:Spawn("hit", Vector3(1, 0, 0), Quaternion(0, 0, 0, 1), parent.transform, 0)
    eq(node.gameObject.name, "hit")
    eq(node.parent, parent.transform)
    local bone = fx:SpawnToBone("hit", parent.transform, "hand", 2)
    eq(bone.parent, parent.transform, "no such bone: on the object")
    fx.hideEffects = true
    eq(fx.hideEffects, true)
    local ui = fx:SpawnToUI("spark", Vector3(0, 0, 0), parent.transform, 1)
    eq(ui.gameObject.name, "spark")
    fx.hideEffects = false
    eq(fx:CacheAsync("nothing").isDone, true)
    local pooled = fx:Spawn("pooled", Vector3(0, 0, 0), Quaternion(0, 0, 0, 1), parent.transform, 0)
    fx:Pool(pooled, 0)
    coroutine.step(2)
    eq(GameObject.Find("parent/pooled"), nil, "pooled on the next frame")
    fx:Clear()
end)

test("sources, clips and particle systems", function()
    local go = GameObject.New("sound")
    local source = go:AddComponent("AudioSource")
    source.volume = 2
    eq(source.volume, 1)
    source.spatialBlend = 1
    source.minDistance = 2
    source.maxDistance = 9
    eq(source.maxDistance, 9)
    eq(source.clip, nil)
    source:Play()
    eq(source.isPlaying, false, "nothing to play")
    local ps = GameObject.New("ps"):AddComponent("ParticleSystem")
    ps.rateOverTime = 0
    ps.burstCount = 4
    ps.startLifetime = 10
    eq(ps.startLifetime, 10)
    ps:Stop(true, true)
    ps:Play()
    coroutine.step(2)
    eq(ps.particleCount, 4)
    eq(ps:IsAlive(), true)
    ps.emissionEnabled = false
    ps:Stop(true, true)
    eq(ps:IsAlive(), false)
    QualitySettings.SetQualityLevel(1)
    eq(QualitySettings.GetQualityLevel(), 1)
end)

done()
