#pragma once

#include <cstddef>

#include <benchmark/benchmark.h>

namespace netbench {

/// The baseline of the script-client comparison: a LuaSocket client in the host's Lua state
/// that polls a loopback sender frame after frame, receiving each 2-byte header and then
/// the body with a short time-out, and hands every message to the same kind of Lua
/// function as the TCP client does. One iteration is one message.
void LuaSocketPoll(benchmark::State& state, size_t bodySize);

}  // namespace netbench
