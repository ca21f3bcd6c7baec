#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/LuaInclude.h"

/// The one Lua state of the host and what the host keeps beside it: the references to
/// release from other threads, the last host error, the error handler. Main thread only,
/// except DeferRelease.
class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    /// The live state, or nullptr.
    static LuaState* current() { return s_current; }
    lua_State* L() const { return m_L; }
    /// Shared with every reference: it reads false once the state is closed.
    const std::shared_ptr<bool>& aliveToken() const { return m_alive; }

    /// Releases a registry reference now on the main thread, otherwise at the next
    /// RunDeferredRelease. Safe from any thread and after the state closed.
    static void Release(const std::shared_ptr<bool>& alive, int ref);
    void DeferRelease(int ref);
    void RunDeferredRelease();

    /// The last host error a bound function turned into a script error. Cleared at every
    /// call into the host and into the scripts, so that a report names only its own cause.
    const std::string& lastHostError() const { return m_lastHostError; }
    void SetLastHostError(std::string error) { m_lastHostError = std::move(error); }
    void ClearLastHostError() { m_lastHostError.clear(); }
    /// ClearLastHostError on the live state, if any.
    static void ClearCurrentHostError() {
        if (s_current != nullptr) {
            s_current->m_lastHostError.clear();
        }
    }

    /// A script error as the host reports it: the error log and the run's trace.
    static void ReportScriptError(const std::string& text);

    /// Pushes the message handler that adds the script stack trace to an error.
    void PushTraceback() const;
    /// That handler's registry reference, to push it onto another thread of the state.
    int tracebackRef() const { return m_tracebackRef; }
    /// Runs text as a chunk: the results stay on the stack (their count in *results). On a
    /// script error nothing stays and the message with its stack trace is in *error.
    bool DoString(std::string_view chunk, const std::string& chunkName, int* results,
                  std::string* error);
    /// Protected call of the function under its nargs arguments, with the traceback handler.
    bool PCall(int nargs, int nresults, std::string* error);

private:
    static inline LuaState* s_current = nullptr;
    lua_State* m_L = nullptr;
    std::shared_ptr<bool> m_alive;
    std::mutex m_releaseMutex;
    std::vector<int> m_deferred;
    std::string m_lastHostError;
    int m_tracebackRef = LUA_NOREF;
};
