#include "ui/widgets/UILocalize.h"

#include <memory>
#include <optional>
#include <set>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/lua/LuaInclude.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

#include "script/LuaManager.h"

ENGINE_DEFINE_COMPONENT(UILocalize, engine::Behaviour)

namespace {

// Per client: the script function, kept once found, and the keys already warned about.
struct LocalizeState {
    std::unique_ptr<LuaFunction> lan;
    std::set<std::string> warned;
};

LocalizeState& Localize() {
    return engine::StateStore::Current().Get<LocalizeState>();
}

// The global function without the host's missing-function warning: the missing key's
// own warning says it once.
std::unique_ptr<LuaFunction> FindLan() {
    LuaState* lua = LuaManager::instance()->lua();
    if (lua == nullptr) {
        return nullptr;
    }
    lua_State* L = lua->L();
    LuaStackGuard guard(L);
    lua_getglobal(L, "Lan");
    return lua_isfunction(L, -1) ? std::make_unique<LuaFunction>(L, -1) : nullptr;
}

}  // namespace

std::string UILocalize::Lookup(const std::string& key) {
    LocalizeState& state = Localize();
    // Looked up until the scripts have defined it (a label may wake before they do).
    if ((state.lan == nullptr || !state.lan->isValid()) && LuaManager::IsValid()) {
        state.lan = FindLan();
    }
    std::optional<std::optional<std::string>> text;
    if (state.lan != nullptr && state.lan->isValid()) {
        text = state.lan->Invoke<std::optional<std::string>>(key);
    }
    if (text.has_value() && text->has_value()) {
        return **text;
    }
    if (state.warned.insert(key).second) {
        engine::Log::Warning("UILocalize: no text for the key \"{}\"", key);
    }
    return key;
}

void UILocalize::Start() {
    mText = gameObject()->GetComponent<engine::Text>();
    if (engine::Text* text = mText.Get()) {
        text->SetText(Lookup(key));
    }
}

void UILocalize::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    key = reader.GetString("key", key);
}

void UILocalize::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetString("key", key);
}
