-- WaitForSignal and FileTool from scripts.
require("testlib")

test("a new signal", function()
    local s = WaitForSignal.New()
    eq(s.isDone, false)
    eq(s:MoveNext(), true, "keep waiting")
    eq(s.Current, nil)
    eq(s.error, nil)
    s.error = "failed"
    eq(s.error, "failed")
    s.error = nil
    eq(s.error, nil)
    s.isDone = true
    eq(s:MoveNext(), false)
    s:Reset()
    eq(s.isDone, true, "Reset does nothing")
    eq(getmetatable(WaitForSignal()).__name, "WaitForSignal")
end)

test("Current holds what the owner hands over", function()
    local s = WaitForSignal.New()
    local other = WaitForSignal.New()
    local t = {}
    local cases = { t, 42, "text", true, other }
    for _, value in ipairs(cases) do
        s.Current = value
        expect(rawequal(s.Current, value), tostring(value))
    end
    s.Current = nil
    eq(s.Current, nil)
end)

test("the shared done signal cannot change", function()
    local done = WaitForSignal.done
    expect(rawequal(done, WaitForSignal.done))
    eq(done.isDone, true)
    done.isDone = false
    done.error = "x"
    eq(done.isDone, true)
    eq(done.error, nil)
    raises(function() WaitForSignal.done = WaitForSignal.New() end, "read-only")
end)

test("waiting on a signal that another coroutine completes", function()
    local s = WaitForSignal.New()
    local result = {}
    coroutine.start(function()
        coroutine.wait(0.2)
        s.Current = result
        s.isDone = true
    end)
    local t0 = Time.time
    coroutine.waitfor(s)
    expect(Time.time - t0 >= 0.2 - 1e-9)
    expect(rawequal(s.Current, result))
end)

test("files and folders", function()
    local root = Application.persistentDataPath .. "/lua-util-test-" .. tostring(os.time())
    eq(FileTool.IsFolder(root), false)
    eq(FileTool.CheckFolder(root .. "/a/b/c.txt", false), true)
    eq(FileTool.IsFolder(root .. "/a/b"), true, "the file's folder")
    eq(FileTool.IsFolder(root .. "/a/b/c.txt"), false)
    eq(FileTool.CheckFolder(root .. "/x/y", true), true)
    eq(FileTool.IsFolder(root .. "/x/y"), true, "the folder itself")
    local file = root .. "/a/b/c.txt"
    local f = assert(io.open(file, "w"))
    f:write("c")
    f:close()
    eq(FileTool.IsFile(file), true)
    eq(FileTool.IsFile(root .. "/a"), false, "a folder is not a file")
    eq(FileTool.IsFolder(file), false)
    for _, path in ipairs({ file, root .. "/a/b", root .. "/a", root .. "/x/y", root .. "/x", root }) do
        os.remove(path)
    end
    eq(FileTool.IsFolder(root), false)
end)

done()
