-- The base script: events, frame-driven coroutines against Time, value types.
require("testlib")

test("events call handlers in order with their arguments and self", function()
    local e = Event.New("e")
    local seen = {}
    local owner = { name = "owner" }
    e:Add(function(a, b) seen[#seen + 1] = "f" .. a .. b end)
    e:Add(function(self, a) seen[#seen + 1] = self.name .. a end, owner)
    e:Call(1, 2)
    eq(table.concat(seen, ","), "f12,owner1")
    eq(e:Count(), 2)
end)

test("handlers removed or added during Call", function()
    -- first: who runs in the Call that changes the list; second: who runs in the next Call
    local cases = {
        { name = "a handler removes a later one", first = "a", second = "a", setup = function(e, h)
            e:Add(function() h.seen[#h.seen + 1] = "a" e:Remove(h.b) end)
            e:Add(h.b)
        end },
        { name = "a handler removes itself", first = "a,b", second = "b", setup = function(e, h)
            local function a() h.seen[#h.seen + 1] = "a" e:Remove(a) end
            e:Add(a)
            e:Add(h.b)
        end },
        { name = "a handler adds one", first = "a", second = "a,b", setup = function(e, h)
            e:Add(function() h.seen[#h.seen + 1] = "a" if not h.added then h.added = true e:Add(h.b) end end)
        end },
        { name = "a handler clears the event", first = "a", second = "", setup = function(e, h)
            e:Add(function() h.seen[#h.seen + 1] = "a" e:Clear() end)
            e:Add(h.b)
        end },
    }
    for _, c in ipairs(cases) do
        local e = Event.New(c.name)
        local h = { seen = {} }
        h.b = function() h.seen[#h.seen + 1] = "b" end
        c.setup(e, h)
        e:Call()
        eq(table.concat(h.seen, ","), c.first, c.name .. ", that Call")
        h.seen = {}
        e:Call()
        eq(table.concat(h.seen, ","), c.second, c.name .. ", the next Call")
    end
end)

test("a failing handler is reported and the others still run", function()
    local e = Event.New("failing")
    local seen = {}
    e:Add(function() error("handler failed") end)
    e:Add(function() seen[#seen + 1] = "after" end)
    e:Call()
    eq(table.concat(seen, ","), "after")
    expect(not e:Remove(function() end), "removing a handler never added answers false")
end)

test("UpdateBeat runs once a frame with the frame times", function()
    local frames, dt = 0, nil
    local h = function(deltaTime, unscaled) frames = frames + 1 dt = deltaTime end
    UpdateBeat:Add(h)
    coroutine.step(3)
    UpdateBeat:Remove(h)
    -- waiting coroutines resume before the frame's UpdateBeat: the third frame's call is gone
    eq(frames, 2)
    near(dt, Time.deltaTime)
end)

test("coroutine.wait resumes in the first frame at or after the time", function()
    -- Time.time is a float: compare with the frame times themselves, not with sums of them
    local previous
    local record = function() previous = Time.time end
    UpdateBeat:Add(record)
    coroutine.step(1)
    for _, seconds in ipairs({ 0.5, 0.1, 1 }) do
        local target = Time.time + seconds
        coroutine.wait(seconds)
        expect(Time.time >= target, "resumed early for " .. seconds)
        expect(previous < target, "resumed a frame late for " .. seconds)
    end
    UpdateBeat:Remove(record)
    local f0 = Time.frameCount
    coroutine.wait(0)
    eq(Time.frameCount, f0 + 1, "wait(0) takes one frame")
end)

test("coroutine.wait counts scaled game time", function()
    Time.timeScale = 0.5
    local scaled, unscaled = Time.time, Time.unscaledTime
    coroutine.wait(0.5)
    Time.timeScale = 1
    expect(Time.time - scaled >= 0.5 - 1e-9)
    expect(Time.unscaledTime - unscaled >= 1 - 1e-6, "half speed takes twice the real time")
end)

test("coroutine.step waits whole frames", function()
    local f0 = Time.frameCount
    coroutine.step(3)
    eq(Time.frameCount, f0 + 3)
    coroutine.step()
    eq(Time.frameCount, f0 + 4)
    coroutine.step(0)
    eq(Time.frameCount, f0 + 5, "at least one frame")
end)

test("coroutine.stop ends a waiting coroutine", function()
    local resumed = false
    local co = coroutine.start(function()
        coroutine.wait(0.1)
        resumed = true
    end)
    coroutine.stop(co)
    coroutine.wait(0.3)
    expect(not resumed, "a stopped coroutine never resumes")
end)

test("a failing coroutine is reported and the others go on", function()
    local other = false
    coroutine.start(function() coroutine.step(1) error("coroutine failed") end)
    coroutine.start(function() coroutine.step(2) other = true end)
    coroutine.step(3)
    expect(other)
end)

test("the frame helpers need a started coroutine", function()
    for _, helper in ipairs({ "wait", "step", "waitfor" }) do
        local co = coroutine.create(function() coroutine[helper](function() return true end) end)
        local ok, err = coroutine.resume(co)
        expect(not ok, helper)
        expect(tostring(err):find("outside coroutine.start", 1, true), helper .. ": " .. tostring(err))
    end
end)

test("coroutine.waitfor steps until done", function()
    local s = WaitForSignal.New()
    local f0 = Time.frameCount
    coroutine.waitfor(WaitForSignal.done)
    eq(Time.frameCount, f0, "a done signal costs no frame")
    coroutine.start(function() coroutine.step(2) s.isDone = true end)
    eq(coroutine.waitfor(s), s, "returns what it waited for")
    eq(Time.frameCount, f0 + 2, "resumes the frame the signal is done")
    local n = 0
    coroutine.waitfor(function() n = n + 1 return n == 3 end)
    eq(Time.frameCount, f0 + 4)
    raises(function() coroutine.waitfor(nil) end, "expects a signal")
end)

test("vector arithmetic", function()
    local a, b = Vector3.New(1, 2, 3), Vector3(4, 5, 6)
    eq(a + b, Vector3.New(5, 7, 9))
    eq(b - a, Vector3.New(3, 3, 3))
    eq(a * 2, Vector3.New(2, 4, 6))
    eq(2 * a, Vector3.New(2, 4, 6))
    eq(a * b, Vector3.New(4, 10, 18), "component-wise")
    eq(b / 2, Vector3.New(2, 2.5, 3))
    eq(-a, Vector3.New(-1, -2, -3))
    eq(Vector3.Dot(a, b), 32)
    eq(Vector3.Cross(Vector3.right, Vector3.up), Vector3.forward)
    eq(Vector3.Magnitude(Vector3.New(3, 4, 0)), 5)
    eq(Vector3.Normalize(Vector3.zero), Vector3.zero, "a zero vector stays zero")
    near(Vector3.Magnitude(Vector3.Normalize(b)), 1)
    eq(Vector3.Lerp(a, b, 2), b, "t is clamped")
    eq(Vector3.Distance(Vector3.zero, Vector3.New(0, 0, 2)), 2)
    near(Vector3.Angle(Vector3.right, Vector3.up), 90)
    eq(tostring(a), "Vector3(1.000, 2.000, 3.000)")
    eq(Vector3.New(), Vector3.zero, "missing components are 0")
    local c = a:Clone()
    c.x = 10
    eq(a.x, 1, "Clone copies")
    eq(Vector2.New(1, 2) + Vector2.one, Vector2.New(2, 3))
    eq(Color.red + Color.New(0, 1, 0, 0), Color.New(1, 1, 0, 1))
    eq(Vector4.New(1, 2, 3, 4).w, 4)
end)

test("quaternions rotate vectors as the engine does", function()
    local v = Quaternion.Euler(0, 90, 0) * Vector3.forward
    near(v.x, 1)
    near(v.z, 0)
    eq(Quaternion.identity * Vector3.New(1, 2, 3), Vector3.New(1, 2, 3))
    local q = Quaternion.AngleAxis(30, Vector3.up)
    local r = Quaternion.Inverse(q) * q
    near(r.w, 1)
    near(Quaternion.Dot(q, Quaternion.Euler(Vector3.New(0, 30, 0))), 1)
end)

test("host values come back as the base script's value types", function()
    local go = GameObject.New("value types")
    go.transform.position = Vector3.New(1, 2, 3)
    local p = go.transform.position + Vector3.one
    eq(getmetatable(p), Vector3)
    eq(p, Vector3.New(2, 3, 4))
    Object.Destroy(go)
end)

test("print reaches the log and takes any values", function()
    print("printed", 1, nil, true, {})
    print()
end)

done()
