-- DelegateFactory: script functions as host delegates.
require("testlib")

local Create, Remove = DelegateFactory.CreateDelegate, DelegateFactory.RemoveDelegate

test("an unregistered type is a script error", function()
    raises(function() Create("NoSuch.Callback", function() end) end, "Delegate NoSuch.Callback not register")
    raises(function() Create("NoSuch.Callback", nil) end, "Delegate NoSuch.Callback not register")
    raises(function() Create("Action") end, "wrong number of arguments")
    raises(function() Create("Action", 5) end, "function expected")
    raises(function() Create("Action", print, 5) end, "table expected")
end)

test("nil gives the type's shared empty delegate", function()
    local cases = {
        { type = "Action", args = {} },
        { type = "Func<bool>", result = false, args = {} },
        { type = "Comparison<int>", result = 0, args = { 1, 2 } },
        { type = "Predicate<int>", result = false, args = { 3 } },
        { type = "Action<int>", args = { 4 } },
    }
    for _, c in ipairs(cases) do
        local d = Create(c.type, nil)
        eq(d(unpack(c.args)), c.result, c.type)
        eq(#d, 1, c.type)
        expect(rawequal(d, Create(c.type, nil)), c.type .. ": one shared value")
    end
end)

test("results are converted to the delegate's result type", function()
    local cases = {
        { 1.7, 1 }, { -1.7, -1 }, { 0.2, 0 }, { "3", 0 }, { nil, 0 },
    }
    for _, c in ipairs(cases) do
        local d = Create("Comparison<int>", function() return c[1] end)
        eq(d(1, 2), c[2], tostring(c[1]))
    end
    eq(Create("Predicate<int>", function(i) return i > 2 end)(3), true)
    eq(Create("Predicate<int>", function(i) return i end)(3), false, "a number where a boolean is expected")
    eq(Create("Func<bool>", function() end)(), false)
end)

test("arguments arrive in order; the three-argument form passes its table first", function()
    local got
    local function record(...) got = { n = select("#", ...), ... } end
    local owner = { name = "owner" }
    Create("Comparison<int>", record)(1, 2)
    eq(got.n, 2)
    eq(got[1] + got[2], 3)
    Create("Comparison<int>", record, owner)(1, 2)
    eq(got.n, 3)
    eq(got[1], owner)
    Create("Action<int>", record, nil)(9)
    eq(got.n, 2, "even a nil table is passed")
    eq(got[1], nil)
    eq(got[2], 9)
    local go = GameObject.New("argument")
    Create("Action<GameObject>", record)(go)
    eq(got[1], go, "host objects as themselves")
    Create("Application.LogCallback", record)("condition", "trace", 2)
    eq(table.concat({ got[1], got[2], got[3] }, "|"), "condition|trace|2")
    Object.Destroy(go)
    raises(function() Create("Comparison<int>", record)(1) end, "wrong number of arguments")
    raises(function() Create("Action<GameObject>", record)(5) end, "GameObject expected")
end)

test("one function and table twice share one wrapper", function()
    local f = function() end
    local t1, t2 = {}, {}
    eq(Create("Action", f), Create("Action", f))
    eq(Create("Action", f, t1), Create("Action", f, t1))
    expect(Create("Action", f, t1) ~= Create("Action", f, t2), "another table")
    expect(Create("Action", f) ~= Create("Action", f, nil), "another calling form")
    expect(Create("Action", f) ~= Create("Action", function() end), "another function")
end)

test("removing by function takes the first entry and releases the function", function()
    local calls = {}
    local f = function() calls[#calls + 1] = "f" end
    local g = function() calls[#calls + 1] = "g" end
    local shared = Create("Action", f)
    local obj = Create("Action", f) + g + f
    eq(#obj, 3)
    local rest = Remove(obj, f)
    eq(#rest, 2)
    eq(#obj, 3, "the delegate removed from is a value and stays as it was")
    calls = {}
    rest()
    eq(table.concat(calls, ","), "g", "the remaining entry of f shares the released wrapper")
    shared()
    eq(table.concat(calls, ","), "g", "so does every delegate made from f before")
    calls = {}
    Create("Action", f)()
    eq(table.concat(calls, ","), "f", "f given again gets a new wrapper")
    eq(#Remove(rest, function() end), 2, "a function not in it removes nothing")
    eq(Remove(nil, f), nil)
    raises(function() Remove(5, f) end, "delegate expected")
end)

test("removing by delegate", function()
    local calls = {}
    local owner = { tag = "o" }
    local function f(self) calls[#calls + 1] = self and self.tag or "f" end
    local dg = Create("Action", f, owner)
    local obj = dg + function() calls[#calls + 1] = "other" end
    local rest = Remove(obj, dg)
    eq(#rest, 1)
    rest()
    eq(table.concat(calls, ","), "other")
    -- a delegate without a script wrapper is taken out as it is
    local empty = Create("Action", nil)
    local withEmpty = empty + Create("Action", function() end)
    eq(#Remove(withEmpty, empty), 1)
    eq(#(withEmpty - empty), 1, "- removes as RemoveDelegate does")
    eq(#Remove(Create("Action", function() end), Create("Action", function() end)), 1,
        "a wrapper that is not in it removes nothing")
end)

test("delegates combine with functions, delegates and nil", function()
    local calls = {}
    local a = Create("Comparison<int>", function(x, y) calls[#calls + 1] = "a" return x + y end)
    local both = a + function(x, y) calls[#calls + 1] = "b" return x * y end
    eq(both(3, 4), 12, "the last entry's result")
    eq(table.concat(calls, ","), "a,b")
    eq(#(a + nil), 1)
    eq(#(nil + a), 1)
    raises(function() return a + Create("Action", print) end, "Comparison<int> expected, got Action")
end)

test("a delegate called from a coroutine runs on that coroutine", function()
    local me = coroutine.running()
    local ranOn
    Create("Action", function() ranOn = coroutine.running() end)()
    expect(ranOn == me, "on the caller's thread, not the main one")
end)

test("a failing script function is reported where the host calls it", function()
    local d = Create("Comparison<int>", function() error("delegate failed") end)
    eq(d(1, 2), 0)
    local after = Create("Comparison<int>", function(a, b) return a - b end)
    eq(after(5, 2), 3, "the state stays usable")
end)

test("the host's own delegate types are named beside their classes", function()
    local got
    local function record(...) got = { n = select("#", ...), ... } end
    local cases = {
        { GameNet.TcpClient.PostReceiveBytes, { "a\0b" } },
        { GameNet.Http.CallbackHttp, { "", "content" } },
        { UIMsgbox.MsgboxCallback, { true, 7 } },
    }
    for _, c in ipairs(cases) do
        expect(c[1] ~= nil, "named")
        got = nil
        Create(c[1], record)(unpack(c[2]))
        eq(got.n, #c[2], c[1])
        for i, v in ipairs(c[2]) do
            eq(got[i], v, c[1] .. " argument " .. i)
        end
    end
    eq(GameNet.Http.CallbackTextureHttp, "GameNet.Http.CallbackTextureHttp")
    expect(Create(GameNet.Http.CallbackTextureHttp, nil) ~= nil)
    expect(Create("TcpClient.PostReceiveBytes", nil) ~= nil, "the short name still works")
end)

done()
