-- The script host's globals and LuaManager as scripts see it.
require("testlib")

test("SetMotionBase takes exactly six arguments of the right kinds", function()
    local cases = {
        { { 1, 2, 3, 4, 5 }, "wrong number of arguments" },
        { { 1, 2, 3, 4, 5, true, 7 }, "wrong number of arguments" },
        { { 1, 2, 3, 4, 5, "yes" }, "boolean expected, got string" },
        { { "hash", 2, 3, 4, 5, true }, "number expected, got string" },
    }
    for _, c in ipairs(cases) do
        local ok, err = pcall(SetMotionBase, unpack(c[1], 1, #c[1]))
        expect(not ok, #c[1] .. " arguments")
        expect(tostring(err):find(c[2], 1, true), tostring(err))
    end
    eq(select("#", SetMotionBase(12.9, 2, 0.5, 0.5, -1.7, false)), 0, "returns nothing")
end)

test("Quit checks its arguments", function()
    raises(function() Quit(1) end, "wrong number of arguments")
end)

test("LuaManager.instance", function()
    local m = LuaManager.instance
    expect(m ~= nil)
    expect(m == LuaManager.instance)
    expect(rawequal(m, LuaManager.instance))
    raises(function() LuaManager.instance = nil end, "read-only")
end)

test("DoString runs in the caller and returns every result", function()
    local m = LuaManager.instance
    local a, b, c = m:DoString("return 1, 'two', { 3 }", "values")
    eq(a, 1)
    eq(b, "two")
    eq(c[1], 3)
    eq(select("#", m:DoString("x_from_chunk = 5")), 0)
    eq(x_from_chunk, 5)
    local err = raises(function() m:DoString("error('chunk failed')", "failing") end, "chunk failed")
    expect(err and err:find("failing", 1, true), "under its chunk name: " .. tostring(err))
    raises(function() m:DoString("this is not Lua") end, "chunk")
    raises(function() LuaManager.DoString(nil, "return 1") end, "on nil")
end)

test("DoFile goes through the file loader", function()
    raises(function() LuaManager.instance:DoFile("no/such/module.lua") end, "cannot open no/such/module")
end)

test("CallArgs and Call call global functions by name", function()
    local m = LuaManager.instance
    function add_for_test(a, b) return a + b, "sum" end
    local sum, what = m:CallArgs("add_for_test", 2, 3)
    eq(sum, 5)
    eq(what, "sum")
    eq(m:CallArgs("no_such_function_for_test", 1), nil, "a missing function gives nil")
    calls_for_test = 0
    function count_for_test(...) calls_for_test = calls_for_test + 1 + select("#", ...) end
    m:Call("count_for_test")
    m:Call("no_such_function_for_test")
    eq(calls_for_test, 1, "Call passes no arguments")
    function fail_for_test() error("called and failed") end
    raises(function() m:CallArgs("fail_for_test") end, "called and failed")
    raises(function() m:Call("fail_for_test") end, "called and failed")
    function values_for_test() return 1, 2 end
    eq(select("#", m:Call("values_for_test")), 0, "Call gives no results")
end)

test("GC and Dump", function()
    local m = LuaManager.instance
    m:GC(true)
    m:GC(false)
    m:GC()
    eq(type(m:Dump()), "string")
end)

test("the native libraries", function()
    eq(type(require("cjson").encode), "function")
    eq(type(require("cjson.safe").decode), "function")
    eq(type(struct.pack), "function")
    eq(type(lpeg.match), "function")
    eq(type(require("socket.core")), "table")
    eq(type(QuickLZ), "table")
end)

done()
