/*
 * Backs a window with a Lua object: Awake requires the module named by scriptFullPath, calls its
 * New and hands the instance the window's engine objects. Show, Hide and OnDestroy run the base
 * step first and then pass the event on through CallLuaFunction. The instance lives in m_luaTable;
 * when loading fails that stays empty, and the window goes on without its script.
 */
#include "ui/UIScriptGeneric.h"

#include <fmt/format.h>

#include "engine/log/Log.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

#include "script/LuaManager.h"

ENGINE_DEFINE_COMPONENT(UIScriptGeneric, UIBase)

void UIScriptGeneric::ReadFields(const engine::TemplateReader& reader) {
    UIBase::ReadFields(reader);
    m_scriptPath = reader.GetString("scriptPath", m_scriptPath);
}

void UIScriptGeneric::WriteFields(engine::TemplateWriter& writer) const {
    UIBase::WriteFields(writer);
    writer.SetString("scriptPath", m_scriptPath);
}

// A path of "ui.shop" on an object named "UIShop" gives "ui.shop.UIShop", so the object's name
// must match the module's.
std::string UIScriptGeneric::scriptFullPath() const {
    return m_scriptPath + "." + gameObject()->name();
}

void UIScriptGeneric::Awake() {
    UIBase::Awake();
    LuaManager* host = LuaManager::instance();
    LuaState* state = host != nullptr ? host->lua() : nullptr;
    if (state == nullptr) {
        LuaManager::LogErrorTrace(
            fmt::format("{}: no script host to make its script", scriptFullPath()));
        return;
    }
    lua_State* L = state->L();
    LuaStackGuard guard(L);
    // The module name is a value, never spliced into code.
    const std::string chunk = "local path = ... return require(path):New()";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), scriptFullPath().c_str()) != 0) {
        LuaState::ReportScriptError(lua_tostring(L, -1));
        return;
    }
    const std::string path = scriptFullPath();
    lua_pushlstring(L, path.data(), path.size());
    std::string error;
    if (!state->PCall(1, 1, &error)) {
        LuaState::ReportScriptError(error);
        return;
    }
    if (!lua_istable(L, -1)) {
        LuaState::ReportScriptError(
            fmt::format("{}: New() gave no script table (attempt to index a nil value)", path));
        return;
    }
    m_luaTable = std::make_unique<LuaTable>(L, -1);
    // Set before the script's Awake runs, so that it can already use them.
    m_luaTable->Set("csharp", this);
    m_luaTable->Set("gameObject", gameObject());
    m_luaTable->Set("rectTransform", cacheTransform);
    m_luaTable->Set("canvas", cacheCanvas);
    m_luaTable->Set("canvasGroup", cacheCanvasGroup);
    CallLuaFunction("Awake");
}

void UIScriptGeneric::Show() {
    UIBase::Show();
    CallLuaFunction("Show");
}

void UIScriptGeneric::Hide() {
    UIBase::Hide();
    CallLuaFunction("Hide");
}

void UIScriptGeneric::OnDestroy() {
    UIBase::OnDestroy();
    // The script host may be gone before the window is; the table is released after the call that
    // needs it.
    if (LuaManager::IsValid()) {
        CallLuaFunction("OnDestroy");
    }
    m_luaTable.reset();
}

void UIScriptGeneric::CallLuaFunction(std::string_view name) {
    LuaState* state = LuaState::current();
    if (!m_luaTable || !m_luaTable->isValid() || state == nullptr) {
        return;
    }
    lua_State* L = state->L();
    LuaStackGuard guard(L);
    m_luaTable->ref().Push(L);
    lua_pushlstring(L, name.data(), name.size());
    // Honours __index, so methods that the instance inherits through its metatable are found; a
    // raw lookup would miss them.
    lua_gettable(L, -2);
    if (!lua_isfunction(L, -1)) {
        // A missing function is reported, not passed over: a script has to define Awake, Show,
        // Hide and OnDestroy.
        engine::Log::Error("{} ({}) CallLuaFunction falied: {}", gameObject()->name(),
                           GetType().name, name);
        return;
    }
    lua_insert(L, -2);  // function, then the instance as its argument
    std::string error;
    if (!state->PCall(1, 0, &error)) {
        LuaFunction::ReportError(*state, error);
    }
}
