-- GameNet.TcpClient from scripts, against a LuaSocket server in the same run: whole frames
-- reach the receive function as strings, in order, then exactly one disconnected report.
require("testlib")
local socket = require("socket.core")

local function listen()
    local server = assert(socket.tcp())
    assert(server:bind("127.0.0.1", 0))
    assert(server:listen(4))
    server:settimeout(0)
    local _, port = server:getsockname()
    return server, tonumber(port)
end

local function accept(server)
    for _ = 1, 300 do
        local peer = server:accept()
        if peer then
            peer:settimeout(0)
            return peer
        end
        coroutine.step()
    end
end

local function frame(body)
    return struct.pack(">I2", #body) .. body
end

test("frames arrive whole and in order, then one disconnect", function()
    local server, port = listen()
    local got, events = {}, {}
    local client = GameNet.TcpClient.Create("lua",
        function() events[#events + 1] = "connected" end,
        function() events[#events + 1] = "failed" end,
        function(bytes) got[#got + 1] = bytes end,
        function() events[#events + 1] = "disconnected" end)
    expect(client:Connect("127.0.0.1", port) ~= 0, "a hash code")
    local peer = accept(server)
    expect(peer ~= nil, "the client connected")
    for _ = 1, 300 do
        if #events > 0 then break end
        coroutine.step()
    end
    eq(events[1], "connected")
    -- Two frames in one write, then one frame split across writes, then an empty body.
    peer:send(frame("hello") .. frame("abc"))
    local split = frame(string.rep("x", 300))
    peer:send(split:sub(1, 1))
    coroutine.step(2)
    peer:send(split:sub(2, 150))
    coroutine.step(2)
    peer:send(split:sub(151) .. frame(""))
    for _ = 1, 300 do
        if #got >= 4 then break end
        coroutine.step()
    end
    eq(#got, 4)
    eq(got[1], "hello")
    eq(got[2], "abc")
    eq(got[3], string.rep("x", 300))
    eq(got[4], "")

    client:Send("ping\0bytes")
    local received = ""
    for _ = 1, 300 do
        local data, err, partial = peer:receive(12)
        received = received .. (data or partial or "")
        if #received >= 12 then break end
        coroutine.step()
    end
    eq(received, frame("ping\0bytes"), "the client frames what it sends")

    peer:close()
    for _ = 1, 300 do
        if events[#events] == "disconnected" then break end
        coroutine.step()
    end
    coroutine.step(10)
    eq(table.concat(events, ","), "connected,disconnected")
    server:close()
end)

test("a refused connection reports failure and nothing else", function()
    local server, port = listen()
    server:close()
    local events = {}
    local client = GameNet.TcpClient.Create("refused",
        function() events[#events + 1] = "connected" end,
        function() events[#events + 1] = "failed" end,
        nil,
        function() events[#events + 1] = "disconnected" end)
    client:Connect("127.0.0.1", port)
    for _ = 1, 300 do
        if #events > 0 then break end
        coroutine.step()
    end
    coroutine.step(5)
    eq(table.concat(events, ","), "failed")
end)

test("a host with a zero byte or a port that is not a whole port is a script error", function()
    local client = GameNet.TcpClient.Create("checked", nil, nil, nil, nil)
    raises(function() client:Connect("127.0.0.1\0evil", 80) end, "the host holds a zero byte")
    for _, port in ipairs({ 2 ^ 53, -1, 65536, 80.5, 0 / 0, 1 / 0 }) do
        raises(function() client:Connect("127.0.0.1", port) end,
            "the port must be a whole number from 0 to 65535", tostring(port))
    end
    eq(client.socketHashCode, 0, "nothing was connected")
end)

done()
