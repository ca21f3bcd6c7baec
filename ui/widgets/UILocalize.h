#pragma once

#include <string>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Text.h"

/// Fills the text on its object, when first enabled, with what the scripts' function "Lan"
/// returns for `key`. A key the scripts have no text for (no function, or a result that is
/// not a string) shows the key itself, with one warning per key. Later language changes do
/// not reach a label already filled.
class UILocalize : public engine::Behaviour {
    ENGINE_COMPONENT(UILocalize)

public:
    std::string key;

    /// The text for key: "Lan"(key), or key itself when the scripts give none.
    static std::string Lookup(const std::string& key);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;

private:
    engine::Handle<engine::Text> mText;
};
