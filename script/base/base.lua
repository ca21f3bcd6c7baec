-- The runtime's base script: what every game script can count on before its own code runs.
-- The host runs it once when the state is created and keeps the dispatch table it returns.

local host = ...

-- print goes to the engine log.
function print(...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    host.Log(table.concat(parts, "\t"))
end

-- Events: handlers are called in the order they were added; a handler removed while the
-- event runs is not called again; a handler that fails is reported and the others still run.
Event = {}
Event.__index = Event

function Event.New(name)
    return setmetatable({ name = name or "event", handlers = {} }, Event)
end

function Event:Add(func, self_)
    assert(type(func) == "function", "Event:Add expects a function")
    self.handlers[#self.handlers + 1] = { func = func, self = self_ }
end

function Event:Remove(func, self_)
    for i, h in ipairs(self.handlers) do
        if h.func == func and h.self == self_ then
            h.removed = true
            table.remove(self.handlers, i)
            return true
        end
    end
    return false
end

function Event:Count()
    return #self.handlers
end

function Event:Clear()
    for _, h in ipairs(self.handlers) do
        h.removed = true
    end
    self.handlers = {}
end

local traceback = debug.traceback

function Event:Call(...)
    local snapshot = {}
    for i, h in ipairs(self.handlers) do
        snapshot[i] = h
    end
    for _, h in ipairs(snapshot) do
        if not h.removed then
            local ok, err
            if h.self ~= nil then
                ok, err = xpcall(h.func, traceback, h.self, ...)
            else
                ok, err = xpcall(h.func, traceback, ...)
            end
            if not ok then
                host.LogError(self.name .. ": " .. tostring(err))
            end
        end
    end
end

UpdateBeat = Event.New("UpdateBeat")
LateUpdateBeat = Event.New("LateUpdateBeat")
FixedUpdateBeat = Event.New("FixedUpdateBeat")

-- Coroutines driven by the frame: wait for game seconds or a number of frames. Those ready in
-- the same frame resume in the order they began waiting (pairs order would be random).
local waiting = {}   -- co -> { time = t, seq = n } or { frames = n, seq = n }
local running = {}   -- co -> true while the coroutine is alive
local waitSeq = 0

local function waitOn(co, w)
    waitSeq = waitSeq + 1
    w.seq = waitSeq
    waiting[co] = w
end

local function resume(co, ...)
    local ok, err = coroutine.resume(co, ...)
    if not ok then
        running[co] = nil
        waiting[co] = nil
        host.LogError("coroutine error: " .. traceback(co, tostring(err)))
    elseif coroutine.status(co) == "dead" then
        running[co] = nil
        waiting[co] = nil
    end
end

function coroutine.start(f, ...)
    local co = coroutine.create(f)
    running[co] = true
    resume(co, ...)
    return co
end

function coroutine.wait(seconds, co)
    co = co or coroutine.running()
    assert(running[co], "coroutine.wait outside coroutine.start")
    waitOn(co, { time = Time.time + (seconds or 0) })
    return coroutine.yield()
end

function coroutine.step(frames, co)
    co = co or coroutine.running()
    assert(running[co], "coroutine.step outside coroutine.start")
    waitOn(co, { frames = math.max(1, frames or 1) })
    return coroutine.yield()
end

-- Waits until an awaitable is done: a WaitForSignal, a bundle load operation or anything else
-- with an isDone field or property, or a function that answers true when done. Checks at
-- once (a done one costs no frame), then once a frame; returns the awaitable.
function coroutine.waitfor(awaitable, co)
    co = co or coroutine.running()
    assert(running[co], "coroutine.waitfor outside coroutine.start")
    local isDone
    if type(awaitable) == "function" then
        isDone = awaitable
    else
        assert(awaitable ~= nil, "coroutine.waitfor expects a signal, an operation or a function")
        isDone = function() return awaitable.isDone end
    end
    while not isDone() do
        waitOn(co, { frames = 1 })
        coroutine.yield()
    end
    return awaitable
end

function coroutine.stop(co)
    running[co] = nil
    waiting[co] = nil
end

local function resumeWaiting()
    local now = Time.time
    local ready = {}
    for co, w in pairs(waiting) do
        if w.frames then
            w.frames = w.frames - 1
            if w.frames <= 0 then
                ready[#ready + 1] = { co = co, w = w }
            end
        elseif now >= w.time then
            ready[#ready + 1] = { co = co, w = w }
        end
    end
    if #ready > 1 then
        table.sort(ready, function(a, b) return a.w.seq < b.w.seq end)
    end
    for _, r in ipairs(ready) do
        -- Skipped when stopped, or when it waits anew (restarted by one resumed before it).
        if running[r.co] and waiting[r.co] == r.w then
            waiting[r.co] = nil
            resume(r.co)
        end
    end
end

-- Value types.
local sqrt, acos, sin, cos, min, max = math.sqrt, math.acos, math.sin, math.cos, math.min, math.max

local function defineVector(name, fields)
    local T = {}
    T.__index = T
    T.__name = name
    local n = #fields
    local function new(...)
        local v = {}
        for i = 1, n do
            v[fields[i]] = select(i, ...) or 0
        end
        return setmetatable(v, T)
    end
    T.New = new
    setmetatable(T, { __call = function(_, ...) return new(...) end })
    T.__add = function(a, b)
        local v = {}
        for i = 1, n do local f = fields[i]; v[f] = a[f] + b[f] end
        return setmetatable(v, T)
    end
    T.__sub = function(a, b)
        local v = {}
        for i = 1, n do local f = fields[i]; v[f] = a[f] - b[f] end
        return setmetatable(v, T)
    end
    T.__mul = function(a, b)
        if type(a) == "number" then a, b = b, a end
        local v = {}
        if type(b) == "number" then
            for i = 1, n do local f = fields[i]; v[f] = a[f] * b end
        else
            for i = 1, n do local f = fields[i]; v[f] = a[f] * b[f] end
        end
        return setmetatable(v, T)
    end
    T.__div = function(a, d)
        local v = {}
        for i = 1, n do local f = fields[i]; v[f] = a[f] / d end
        return setmetatable(v, T)
    end
    T.__unm = function(a)
        local v = {}
        for i = 1, n do local f = fields[i]; v[f] = -a[f] end
        return setmetatable(v, T)
    end
    T.__eq = function(a, b)
        for i = 1, n do local f = fields[i]; if a[f] ~= b[f] then return false end end
        return true
    end
    T.__tostring = function(a)
        local parts = {}
        for i = 1, n do parts[i] = string.format("%.3f", a[fields[i]]) end
        return name .. "(" .. table.concat(parts, ", ") .. ")"
    end
    function T.Dot(a, b)
        local s = 0
        for i = 1, n do local f = fields[i]; s = s + a[f] * b[f] end
        return s
    end
    function T.Magnitude(a) return sqrt(T.Dot(a, a)) end
    function T.SqrMagnitude(a) return T.Dot(a, a) end
    function T.Normalize(a)
        local m = T.Magnitude(a)
        if m < 1e-5 then return new() end
        return a / m
    end
    function T.Distance(a, b) return T.Magnitude(a - b) end
    function T.Lerp(a, b, t)
        t = max(0, min(1, t))
        return a + (b - a) * t
    end
    function T:Clone() return T.__sub(self, new()) end
    return T
end

Vector2 = defineVector("Vector2", { "x", "y" })
Vector3 = defineVector("Vector3", { "x", "y", "z" })
Vector4 = defineVector("Vector4", { "x", "y", "z", "w" })
Color = defineVector("Color", { "r", "g", "b", "a" })

function Vector3.Cross(a, b)
    return Vector3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function Vector3.Angle(a, b)
    local d = Vector3.Magnitude(a) * Vector3.Magnitude(b)
    if d < 1e-10 then return 0 end
    return acos(max(-1, min(1, Vector3.Dot(a, b) / d))) * 180 / math.pi
end
Vector3.zero = Vector3.New(0, 0, 0)
Vector3.one = Vector3.New(1, 1, 1)
Vector3.up = Vector3.New(0, 1, 0)
Vector3.forward = Vector3.New(0, 0, 1)
Vector3.right = Vector3.New(1, 0, 0)
Vector2.zero = Vector2.New(0, 0)
Vector2.one = Vector2.New(1, 1)
Color.white = Color.New(1, 1, 1, 1)
Color.black = Color.New(0, 0, 0, 1)
Color.clear = Color.New(0, 0, 0, 0)
Color.red = Color.New(1, 0, 0, 1)

-- Rotations: x, y, z, w; Euler angles in degrees, applied as the engine does (z, x, then y).
Quaternion = {}
Quaternion.__index = Quaternion
Quaternion.__name = "Quaternion"
function Quaternion.New(x, y, z, w)
    return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 1 }, Quaternion)
end
setmetatable(Quaternion, { __call = function(_, ...) return Quaternion.New(...) end })
Quaternion.__mul = function(a, b)
    if getmetatable(b) == Vector3 then
        local x, y, z, w = a.x, a.y, a.z, a.w
        local vx, vy, vz = b.x, b.y, b.z
        local tx = 2 * (y * vz - z * vy)
        local ty = 2 * (z * vx - x * vz)
        local tz = 2 * (x * vy - y * vx)
        return Vector3.New(vx + w * tx + (y * tz - z * ty), vy + w * ty + (z * tx - x * tz),
            vz + w * tz + (x * ty - y * tx))
    end
    return Quaternion.New(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
Quaternion.__eq = function(a, b)
    return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w
end
Quaternion.__tostring = function(q)
    return string.format("Quaternion(%.3f, %.3f, %.3f, %.3f)", q.x, q.y, q.z, q.w)
end
local function axisAngle(ax, ay, az, degrees)
    local h = degrees * math.pi / 360
    local s = sin(h)
    return Quaternion.New(ax * s, ay * s, az * s, cos(h))
end
function Quaternion.AngleAxis(degrees, axis)
    local n = Vector3.Normalize(axis)
    return axisAngle(n.x, n.y, n.z, degrees)
end
function Quaternion.Euler(x, y, z)
    if type(x) == "table" then x, y, z = x.x, x.y, x.z end
    return axisAngle(0, 1, 0, y) * axisAngle(1, 0, 0, x) * axisAngle(0, 0, 1, z)
end
function Quaternion.Dot(a, b)
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w
end
function Quaternion.Inverse(q)
    return Quaternion.New(-q.x, -q.y, -q.z, q.w)
end
Quaternion.identity = Quaternion.New(0, 0, 0, 1)

-- The host calls these once a frame, once after the frame's updates and once per physics step.
local dispatch = {}

function dispatch.Update(deltaTime, unscaledDeltaTime)
    resumeWaiting()
    UpdateBeat:Call(deltaTime, unscaledDeltaTime)
end

function dispatch.LateUpdate()
    LateUpdateBeat:Call()
end

function dispatch.FixedUpdate(fixedDeltaTime)
    FixedUpdateBeat:Call(fixedDeltaTime)
end

return dispatch
