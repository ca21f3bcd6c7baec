#pragma once

/// The runtime's own base script (script/base/base.lua): events, the tick dispatch,
/// coroutine helpers and value types. docs/scripting.md describes it.
extern const char* const kBaseScript;
