-- A tiny test harness for scripts run by `veldor lua`. Tests run one after another, each in
-- its own coroutine (started with coroutine.start, so coroutine.wait, step and waitfor work
-- in them); done() runs them, prints "N passed, N failed" on its own line and ends the run
-- with Runner.Exit(0) when nothing failed, Runner.Exit(1) otherwise.
--
--   require("testlib")
--   test("adds", function() eq(1 + 1, 2) end)
--   test("waits", function() local t = Time.time coroutine.wait(0.5) expect(Time.time >= t + 0.5) end)
--   done()

local tests = {}
local current

local function show(v)
    if type(v) == "string" then
        return string.format("%q", v)
    end
    return tostring(v)
end

local function where(level)
    local info = debug.getinfo(level + 1, "Sl")
    if info == nil then
        return "?"
    end
    return info.short_src .. ":" .. tostring(info.currentline)
end

local function fail(message, level)
    assert(current, "an expectation outside a test")
    current.failures[#current.failures + 1] = where(level + 1) .. ": " .. message
end

local function prefix(message)
    return message and (message .. ": ") or ""
end

--- Adds a test. options.frames: frames it may take before it counts as hung (default 900).
function test(name, fn, options)
    tests[#tests + 1] = { name = name, fn = fn, frames = options and options.frames or 900 }
end

function expect(condition, message)
    if not condition then
        fail(message or "expectation failed", 2)
    end
    return condition
end

function eq(actual, expected, message)
    if actual ~= expected then
        fail(prefix(message) .. "expected " .. show(expected) .. ", got " .. show(actual), 2)
        return false
    end
    return true
end

function near(actual, expected, tolerance, message)
    tolerance = tolerance or 1e-5
    if type(actual) ~= "number" or math.abs(actual - expected) > tolerance then
        fail(prefix(message) .. "expected " .. show(expected) .. " +- " .. tolerance .. ", got " .. show(actual), 2)
        return false
    end
    return true
end

--- Expects fn to raise an error whose message contains text (plain); returns the message.
function raises(fn, text, message)
    local ok, err = pcall(fn)
    if ok then
        fail(prefix(message) .. "expected an error" .. (text and (" containing " .. show(text)) or ""), 2)
        return nil
    end
    err = tostring(err)
    if text and not err:find(text, 1, true) then
        fail(prefix(message) .. "expected an error containing " .. show(text) .. ", got " .. show(err), 2)
    end
    return err
end

--- Runs the tests. options.finish(failed): ends the run instead of Runner.Exit.
function done(options)
    options = options or {}
    coroutine.start(function()
        local passed, failed = 0, 0
        for _, t in ipairs(tests) do
            current = { failures = {} }
            local record = current
            local finished = false
            local co = coroutine.start(function()
                local ok, err = xpcall(t.fn, debug.traceback)
                if not ok then
                    record.failures[#record.failures + 1] = "error: " .. tostring(err)
                end
                finished = true
            end)
            local frames = 0
            while not finished and frames < t.frames do
                coroutine.step(1)
                frames = frames + 1
            end
            if not finished then
                coroutine.stop(co)
                record.failures[#record.failures + 1] = "did not finish within " .. t.frames .. " frames"
            end
            if #record.failures == 0 then
                passed = passed + 1
                io.stdout:write("ok     ", t.name, "\n")
            else
                failed = failed + 1
                io.stdout:write("FAILED ", t.name, "\n")
                for _, f in ipairs(record.failures) do
                    io.stdout:write("    ", f, "\n")
                end
            end
            current = nil
        end
        io.stdout:write(string.format("%d passed, %d failed\n", passed, failed))
        io.stdout:flush()
        if options.finish then
            options.finish(failed)
        else
            Runner.Exit(failed == 0 and 0 or 1)
        end
    end)
end
