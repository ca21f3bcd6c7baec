#include "LuaSocketPoll.h"

#include <cstdint>
#include <string>

#include "BenchLuaHost.h"
#include "LoopbackSender.h"
#include "NetBenchFigures.h"
#include "NetBenchLua.h"

namespace netbench {
namespace {

// One call of the first result is one frame's poll: receives until one times out (nothing
// came for a millisecond) or a frame's worth of messages were handled; it answers the
// messages received so far, or -1 once the connection failed. The partial header or body of
// a receive that timed out is passed back as the prefix of the next one.
constexpr const char* kPollScript = R"(
local port = ...
local socket = require("socket.core")
local byte = string.byte
local sock = assert(socket.tcp4())
-- The same socket receive buffer as the other receivers.
assert(sock:setoption("recv-buffer-size", 32768))
assert(sock:connect("127.0.0.1", port))
sock:settimeout(0.001)
local want, pending, failed = nil, "", false
local perFrame = 4096

local function poll()
    if failed then return -1 end
    for _ = 1, perFrame do
        local data, err, partial = sock:receive(want or 2, pending)
        if not data then
            if err ~= "timeout" then
                failed = true
                return -1
            end
            pending = partial
            return received
        end
        pending = ""
        if want then
            want = nil
            onMessage(data)
        else
            local high, low = byte(data, 1, 2)
            want = high * 256 + low
            if want == 0 then
                want = nil
                onMessage("")
            end
        end
    end
    return received
end
return poll
)";

}  // namespace

void LuaSocketPoll(benchmark::State& state, size_t bodySize) {
    LoopbackSender sender(bodySize);
    BenchLuaHost host;
    if (!host.Run(std::string(kCountingReceiver) + kPollScript, sender.port())) {
        state.SkipWithError("the script failed");
        return;
    }
    double received = host.Call(0);
    const uint64_t receivedBefore = received > 0 ? static_cast<uint64_t>(received) : 0;
    uint64_t messages = receivedBefore;
    const ProcessCpu cpu;
    for (auto _ : state) {
        while (received == static_cast<double>(messages)) {
            host.runtime().Tick();
            received = host.Call(0);
        }
        if (received < 0) {
            break;
        }
        ++messages;
    }
    SetCounters(state, messages - receivedBefore, -1, cpu);
    if (received < 0) {
        state.SkipWithError("the connection was lost");
    }
}

}  // namespace netbench
