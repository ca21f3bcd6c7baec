#pragma once

#include <cstddef>

/// The runtime's own base script (script/base/base.lua): events, the tick dispatch,
/// coroutine helpers and value types. docs/scripting.md describes it. Compiled at build time
/// to the runtime's bytecode, with its debug information and the chunk name "=base".
extern const unsigned char kBaseScriptBytecode[];
extern const size_t kBaseScriptBytecodeSize;
