#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"

#include "util/MonoSingleton.h"

/// The host of the one Lua state: opens the native libraries, registers the host classes
/// and functions, runs the base script, forwards the frame, after-frame and physics ticks
/// and the application's pause and resume, and offers the rest of the host a few calls.
/// Main thread only.
class LuaManager : public MonoSingleton<LuaManager> {
    ENGINE_COMPONENT(LuaManager)

public:
    /// A script value handed back to the host: nil, a boolean, a number or a text.
    struct Value {
        enum class Kind { Nil, Boolean, Number, String, Other } kind = Kind::Nil;
        bool boolean = false;
        double number = 0;
        std::string text;
    };
    using Values = std::vector<Value>;

    /// The state, or nullptr once the component is destroyed.
    LuaState* lua() const { return m_lua.get(); }

    /// Runs a file found through the file loader; std::nullopt (logged) on an error.
    std::optional<Values> DoFile(std::string_view name);
    /// Runs text under a chunk name; std::nullopt (logged with the stack trace) on an error.
    std::optional<Values> DoString(std::string_view chunk, const std::string& chunkName);
    /// Calls the global function name without arguments; a missing one is logged and skipped.
    void Call(std::string_view name);
    /// std::nullopt when there is no such function or it fails.
    std::optional<Values> CallArgs(std::string_view name, const Values& args);
    std::unique_ptr<LuaTable> GetTable(std::string_view name);
    std::unique_ptr<LuaFunction> GetFunction(std::string_view name);
    /// Drops handles to destroyed objects; with systemGC also a full collection.
    void GC(bool systemGC);
    std::string Dump();
    static bool IsValid();
    /// Logs msg as an error with the current script stack trace appended.
    static void LogErrorTrace(const std::string& msg);

    /// The motion table's entry point that the global "SetMotionBase" forwards to.
    using MotionBaseHandler =
        std::function<void(int nameHash, int priority, float exitTime, float faceExitTime,
                           int rePlayGroup, bool fallbackIdle)>;
    static void SetMotionBaseHandler(MotionBaseHandler handler);

    /// The classes scripts see: every new state runs the binders in order. The client host
    /// composes the one list of every subsystem's binder before the script host starts;
    /// without one a state gets the engine's and the script host's own.
    using Binder = void (*)(lua_State* L);
    static void SetBinders(std::vector<Binder> binders);

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void OpenLibs();
    void OpenDebugger(const std::string& ip);
    void RegisterGlobals();
    bool StartBase();
    /// Calls a dispatch entry with its arguments; on a script error logs it with the last
    /// host error as its cause and answers false.
    bool Tick(const LuaFunction& entry, const char* what, int nargs, double a = 0, double b = 0);

    std::unique_ptr<LuaState> m_lua;
    LuaFunction m_update;
    LuaFunction m_lateUpdate;
    LuaFunction m_fixedUpdate;
};
