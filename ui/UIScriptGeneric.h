#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/lua/LuaRef.h"

#include "ui/UIBase.h"

/// A window whose behaviour is a Lua object: the module scriptFullPath ("UI.Bag" for the
/// window Bag) makes it with New(); the window forwards Awake, Show, Hide and OnDestroy to
/// it. Template field: scriptPath (default "UI").
class UIScriptGeneric : public UIBase {
    ENGINE_COMPONENT(UIScriptGeneric)

public:
    std::string m_scriptPath = "UI";

    std::string scriptFullPath() const;
    /// Calls the instance's method name with the instance; a missing one is logged.
    void CallLuaFunction(std::string_view name);
    const LuaTable* luaTable() const { return m_luaTable.get(); }

    void Show() override;
    void Hide() override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::unique_ptr<LuaTable> m_luaTable;
};
