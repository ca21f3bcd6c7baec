-- The demo game server's messages (the body of one frame each; the TCP client adds and
-- strips the 2-byte length header). Big-endian: a 16-bit message id, then the fields;
-- a text is an unsigned 16-bit byte count and that many bytes of UTF-8.
local Protocol = {
    LoginRequest = 1,
    LoginReply = 2,
    EchoRequest = 3,
    EchoReply = 4,
    News = 5,
    LogoutRequest = 6,
    Bye = 7,
    Error = 8,
}

local function withText(id, text)
    if #text > 65535 then
        error("a text of " .. #text .. " bytes does not fit a message", 0)
    end
    return struct.pack(">I2 I2 c0", id, #text, text)
end

function Protocol.Login(userName)
    return withText(Protocol.LoginRequest, userName)
end

function Protocol.Echo(text)
    return withText(Protocol.EchoRequest, text)
end

function Protocol.Logout()
    return struct.pack(">I2", Protocol.LogoutRequest)
end

-- The fields after the id, by message id.
local layouts = {
    [Protocol.LoginReply] = { ">B i4 I2 c0", "result", "session", "welcome" },
    [Protocol.EchoReply] = { ">I2 c0", "text" },
    [Protocol.News] = { ">B I2 c0", "index", "text" },
    [Protocol.Bye] = { ">I2 c0", "text" },
    [Protocol.Error] = { ">i2 I2 c0", "refused", "reason" },
}

local function unpackFields(layout, body, at)
    local values = { struct.unpack(layout[1], body, at) }
    local nextAt = values[#values]
    if nextAt ~= #body + 1 then
        error(string.format("%d bytes after the fields", #body + 1 - nextAt), 0)
    end
    local message = {}
    for i = 2, #layout do
        message[layout[i]] = values[i - 1]
    end
    return message
end

-- A received body as a table with its id and named fields; nil and the reason when the
-- body is not one of the server's messages.
function Protocol.Decode(body)
    if #body < 2 then
        return nil, "a message of " .. #body .. " bytes has no id"
    end
    local id, at = struct.unpack(">I2", body)
    local layout = layouts[id]
    if layout == nil then
        return nil, "unknown message id " .. id
    end
    local ok, message = pcall(unpackFields, layout, body, at)
    if not ok then
        return nil, "malformed message " .. id .. ": " .. tostring(message)
    end
    message.id = id
    return message
end

return Protocol
