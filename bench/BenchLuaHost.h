#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/loop/Runtime.h"
#include "engine/lua/LuaInclude.h"

namespace netbench {

/// The script host as the runner has it, for benchmarks: a runtime on the real clock that
/// ticks frames as fast as the loop goes, and the Lua state with every host binding
/// (GameNet included) and LuaSocket's "socket.core" ready for require.
class BenchLuaHost {
public:
    BenchLuaHost();
    ~BenchLuaHost();
    BenchLuaHost(const BenchLuaHost&) = delete;
    BenchLuaHost& operator=(const BenchLuaHost&) = delete;

    engine::Runtime& runtime() { return *m_runtime; }
    /// Runs chunk with the argument arg; keeps the functions it returns. false (logged to
    /// stderr) on a script error.
    bool Run(std::string_view chunk, int arg);
    /// Calls the index-th function the chunk returned; its number result, or -1 on an error.
    double Call(size_t index);

private:
    lua_State* L() const;

    std::unique_ptr<engine::Runtime> m_runtime;
    std::vector<int> m_functions;
};

}  // namespace netbench
