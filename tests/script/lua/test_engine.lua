-- Bound engine classes: scene objects, transforms, components, destroyed objects, IsNull.
require("testlib")

test("scene objects and their transforms", function()
    local parent = GameObject.New("parent")
    local child = GameObject.New("child")
    eq(parent.name, "parent")
    child.transform:SetParent(parent.transform)
    eq(child.transform.parent, parent.transform)
    eq(parent.transform.childCount, 1)
    eq(parent.transform:GetChild(0), child.transform)
    eq(parent.transform:Find("child"), child.transform)
    eq(parent.transform:Find("nobody"), nil)
    parent.transform.position = Vector3.New(1, 0, 0)
    child.transform.localPosition = Vector3.New(0, 2, 0)
    eq(child.transform.position, Vector3.New(1, 2, 0), "children follow their parent")
    child.transform:Translate(Vector3.New(0, 0, 3))
    eq(child.transform.localPosition, Vector3.New(0, 2, 3))
    parent.transform.localScale = Vector3.New(2, 2, 2)
    eq(child.transform.lossyScale, Vector3.New(2, 2, 2))
    parent.transform.eulerAngles = Vector3.New(0, 90, 0)
    near(parent.transform.forward.x, 1)
    eq(parent:GetComponent("Transform"), parent.transform)
    Object.Destroy(parent)
end)

test("one script value per object, found again by name", function()
    local go = GameObject.New("findable")
    expect(rawequal(GameObject.Find("findable"), go), "the same userdata")
    expect(GameObject.Find("findable") == go)
    expect(go ~= GameObject.New("findable other"))
    local seen = { [go] = true }
    expect(seen[GameObject.Find("findable")], "usable as a table key")
    Object.Destroy(go)
    Object.Destroy(GameObject.Find("findable other"))
end)

test("activity, layers and tags", function()
    local parent = GameObject.New("active parent")
    local child = GameObject.New("active child")
    child.transform:SetParent(parent.transform)
    parent:SetActive(false)
    eq(parent.activeSelf, false)
    eq(child.activeSelf, true)
    eq(child.activeInHierarchy, false)
    parent.layer = 5
    eq(parent.layer, 5)
    expect(parent:CompareTag(parent.tag))
    Object.Destroy(parent)
end)

test("components by type name", function()
    local go = GameObject.New("with camera")
    local camera = go:AddComponent("Camera")
    eq(getmetatable(camera).__name, "Camera", "the component's own class")
    camera.fieldOfView = 45
    eq(go:GetComponent("Camera").fieldOfView, 45)
    eq(camera.gameObject, go)
    eq(camera.name, "with camera")
    eq(go:GetComponent("Renderer"), nil)
    raises(function() go:AddComponent("NoSuchComponent") end, "no component type named NoSuchComponent")
    Object.Destroy(go)
end)

test("destroyed objects read as invalid", function()
    coroutine.step(1)  -- inside a frame, whose end destroys what Destroy is given
    local go = GameObject.New("doomed")
    local transform = go.transform
    local child = GameObject.New("doomed child")
    child.transform:SetParent(transform)
    Object.Destroy(go)
    expect(not IsNull(go), "destroyed at the end of the frame")
    coroutine.step(1)
    for _, value in ipairs({ go, transform, child }) do
        expect(IsNull(value), tostring(value))
        expect(tostring(value):find("(destroyed)", 1, true), tostring(value))
    end
    raises(function() return go.name end, "destroyed")
    raises(function() go:SetActive(true) end, "destroyed")
    raises(function() GameObject.New("x").transform:SetParent(transform) end, "has been destroyed")
    eq(GameObject.Find("doomed"), nil)
    Object.Destroy(GameObject.Find("x"))
end)

test("IsNull", function()
    local go = GameObject.New("alive")
    local cases = {
        { nil, true }, { go, false }, { 0, false }, { "", false }, { {}, false }, { WaitForSignal.New(), false },
    }
    for i, c in ipairs(cases) do
        eq(IsNull(c[1]), c[2], "case " .. i)
    end
    eq(IsNull(), true)
    Object.Destroy(go)
end)

test("wrong uses are script errors in the caller", function()
    local go = GameObject.New("misused")
    local cases = {
        { function() go:SetActive("yes") end, "boolean expected, got string" },
        { function() go:SetActive() end, "wrong number of arguments" },
        { function() go.SetActive(nil, true) end, "on nil" },
        { function() go.SetActive(Vector3.zero, true) end, "GameObject expected" },
        { function() go.activeSelf = false end, "no such writable property" },
        { function() Time.frameCount = 3 end, "read-only static property" },
        { function() go.transform.position = 5 end, "Vector3 expected" },
    }
    for _, c in ipairs(cases) do
        raises(c[1], c[2])
    end
    Object.Destroy(go)
end)

test("Time and Application", function()
    local f0, t0 = Time.frameCount, Time.time
    coroutine.step(1)
    eq(Time.frameCount, f0 + 1)
    near(Time.time - t0, Time.deltaTime)
    expect(Application.isPlaying)
    eq(type(Application.persistentDataPath), "string")
    eq(Application.platform, "Android")
end)

test("Dump lists the objects scripts hold", function()
    local go = GameObject.New("dumped")
    expect(LuaManager.instance:Dump():find("GameObject dumped", 1, true))
    Object.Destroy(go)
end)

done()
