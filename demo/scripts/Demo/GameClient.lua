-- The network part: ask the resource server where the game server is, then log in, echo,
-- take the three news pushes and log out over GameNet.TcpClient. Every step is reported;
-- any failure is raised as an error text for the caller to report.
local cjson = require("cjson")
local Protocol = require("Demo.Protocol")
local Report = require("Demo.Report")
local Wait = require("Lua.Common.Wait")

local GameClient = {}

local kStepSeconds = 10
local kNewsCount = 3

-- GET http://<resourceHost>/dev/gameserver: {"host": ..., "port": ...}.
local function findGameServer(resourceHost)
    local url = "http://" .. resourceHost .. "/dev/gameserver"
    local answer = nil
    local started = GameNet.Http.Get(url, function(err, content)
        answer = { err = err, content = content }
    end, kStepSeconds)
    if not started then
        error("the request for " .. url .. " did not start", 0)
    end
    Wait.Until(function() return answer ~= nil end, kStepSeconds + 5, url)
    if answer.err ~= nil then
        error(answer.err, 0)
    end
    local ok, info = pcall(cjson.decode, answer.content or "")
    if not ok or type(info) ~= "table" or type(info.host) ~= "string" or type(info.port) ~= "number" then
        error(url .. " did not answer a host and a port: " .. tostring(answer.content), 0)
    end
    return info.host, info.port
end

-- The client's reports, in the order they came.
local function newConnection(name)
    local conn = { events = {}, news = {} }
    local function push(event)
        conn.events[#conn.events + 1] = event
    end
    conn.client = GameNet.TcpClient.Create(name,
        function() push({ kind = "connected" }) end,
        function() push({ kind = "failed" }) end,
        function(bytes)
            local message, why = Protocol.Decode(bytes)
            if message == nil then
                push({ kind = "bad", why = why })
            elseif message.id == Protocol.News then
                -- Pushes come whenever the server sends them, between the replies.
                conn.news[#conn.news + 1] = message
                Report.Step(string.format("news %d of %d: %s", message.index, kNewsCount, message.text))
                if conn.onNews then
                    conn.onNews(message)
                end
            else
                push({ kind = "message", message = message })
            end
        end,
        function() push({ kind = "disconnected" }) end)
    return conn
end

local function nextEvent(conn, what)
    Wait.Until(function() return #conn.events > 0 end, kStepSeconds, what)
    return table.remove(conn.events, 1)
end

-- The next message, which must be of the id expected.
local function expectMessage(conn, id, what)
    local event = nextEvent(conn, what)
    if event.kind == "disconnected" then
        error("the game server closed the connection while waiting for " .. what, 0)
    elseif event.kind == "bad" then
        error("the game server sent " .. event.why, 0)
    elseif event.kind ~= "message" then
        error("unexpected " .. event.kind .. " report while waiting for " .. what, 0)
    end
    local message = event.message
    if message.id == Protocol.Error then
        error(string.format("the game server refused message %d: %s", message.refused, message.reason), 0)
    elseif message.id ~= id then
        error(string.format("message %d came instead of %s", message.id, what), 0)
    end
    return message
end

-- options: resourceHost, userName, onNews(message) (optional).
function GameClient.Run(options)
    local host, port = findGameServer(options.resourceHost)
    Report.Step(string.format("game server %s:%d", host, port))

    local conn = newConnection("demo")
    if conn.client == nil then
        error("no TCP client", 0)
    end
    conn.onNews = options.onNews
    local ok, err = pcall(function()
        if conn.client:Connect(host, port) == 0 then
            error(string.format("cannot connect to %s:%d", host, port), 0)
        end
        local event = nextEvent(conn, "the connection")
        if event.kind == "failed" then
            error(string.format("the connection to %s:%d failed", host, port), 0)
        elseif event.kind ~= "connected" then
            error("unexpected " .. event.kind .. " report while connecting", 0)
        end
        Report.Step("connected")

        conn.client:Send(Protocol.Login(options.userName))
        local reply = expectMessage(conn, Protocol.LoginReply, "the login reply")
        if reply.result ~= 0 then
            error(string.format("login refused (result %d): %s", reply.result, reply.welcome), 0)
        end
        Report.Step(string.format("logged in as %s (session %d)", options.userName, reply.session))

        local text = "hello from the demo, 你好"
        conn.client:Send(Protocol.Echo(text))
        local echo = expectMessage(conn, Protocol.EchoReply, "the echo reply")
        if echo.text ~= text then
            error("the echo came back as " .. echo.text, 0)
        end
        Report.Step("echo ok")

        Wait.Until(function() return #conn.news >= kNewsCount end, kStepSeconds, "the news")

        conn.client:Send(Protocol.Logout())
        expectMessage(conn, Protocol.Bye, "the bye")
        Report.Step("logged out")

        -- The server closes after its bye: the client reports it once.
        event = nextEvent(conn, "the disconnected report")
        if event.kind ~= "disconnected" then
            error("unexpected " .. event.kind .. " report after the bye", 0)
        end
        Report.Step("disconnected")
    end)
    -- Destroying the client closes what is left without a further report.
    Object.Destroy(conn.client.gameObject)
    if not ok then
        error(err, 0)
    end
end

return GameClient
