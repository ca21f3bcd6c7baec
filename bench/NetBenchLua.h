#pragma once

namespace netbench {

/// The receive function both script clients hand every message to, as one Lua string: it
/// counts the messages and their bytes. Chunks start with it.
inline constexpr const char* kCountingReceiver = R"(
local received, receivedBytes = 0, 0
local function onMessage(message)
    received = received + 1
    receivedBytes = receivedBytes + #message
end
)";

}  // namespace netbench
