#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/lua/LuaClassRecords.h"
#include "engine/lua/LuaInclude.h"

namespace luabind {
class DelegateWrapperMap;
}

/// What outlives a Lua state for the references into it: whether it is still open, the
/// thread it runs on, and the references released on other threads, which its thread frees
/// at the next RunDeferredRelease. Shared by the state and every reference.
class LuaStateAnchor {
public:
    explicit LuaStateAnchor(lua_State* L) : m_L(L), m_thread(std::this_thread::get_id()) {}

    bool isOpen() const { return m_open.load(std::memory_order_acquire); }
    /// Frees the reference now on the state's thread, otherwise at its next deferred
    /// release; nothing once the state closed. Any thread.
    void Release(int ref);
    /// Frees the reference at the state's next deferred release. Any thread.
    void DeferRelease(int ref);

private:
    friend class LuaState;

    lua_State* const m_L;  // used on m_thread only, while open
    const std::thread::id m_thread;
    std::atomic<bool> m_open{true};
    std::mutex m_mutex;
    std::vector<int> m_deferred;
};

/// A Lua state of the host and what the host keeps beside it: its class records, its
/// delegate wrappers, the references to release from other threads, the last host error,
/// the error handler. The state made last on a thread is that thread's current one, so two
/// clients on two threads each have their own. Main thread of the state only, except what
/// LuaStateAnchor says.
class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    /// The live state of this thread, or nullptr.
    static LuaState* current() { return t_current; }
    lua_State* L() const { return m_L; }
    /// Shared with every reference: it reads closed once the state is.
    const std::shared_ptr<LuaStateAnchor>& anchor() const { return m_anchor; }

    /// The classes registered into this state.
    LuaClassRecords& classes() { return m_classes; }
    const LuaClassRecords& classes() const { return m_classes; }
    /// This state's map of delegate wrappers (made by the delegate bridge on first use).
    std::shared_ptr<luabind::DelegateWrapperMap>& delegateWrappers() { return m_delegateWrappers; }

    /// Releases a registry reference now on the state's thread, otherwise at the next
    /// RunDeferredRelease. Safe from any thread and after the state closed.
    static void Release(const std::shared_ptr<LuaStateAnchor>& anchor, int ref);
    void DeferRelease(int ref) { m_anchor->DeferRelease(ref); }
    void RunDeferredRelease();

    /// The last host error a bound function turned into a script error. Cleared at every
    /// call into the host and into the scripts, so that a report names only its own cause.
    const std::string& lastHostError() const { return m_lastHostError; }
    void SetLastHostError(std::string error) { m_lastHostError = std::move(error); }
    void ClearLastHostError() { m_lastHostError.clear(); }
    /// ClearLastHostError on the live state, if any.
    static void ClearCurrentHostError() {
        if (t_current != nullptr) {
            t_current->m_lastHostError.clear();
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
    static inline thread_local LuaState* t_current = nullptr;
    lua_State* m_L = nullptr;
    std::shared_ptr<LuaStateAnchor> m_anchor;
    LuaClassRecords m_classes;
    std::shared_ptr<luabind::DelegateWrapperMap> m_delegateWrappers;
    std::string m_lastHostError;
    int m_tracebackRef = LUA_NOREF;
};
