/*
 * Makes the rich text component and the text helpers usable from Lua. The two delegate types are
 * bound first, and the RichText class then exposes its callbacks as properties that hold them. A
 * script that sets text goes through SetText, so the tags are parsed, and reads back the text
 * without its link tags; textOriginal, which has only a getter, still has them.
 */
#include "ui/widgets/RichTextLua.h"

#include <vector>

#include "engine/lua/LuaClass.h"

#include "ui/UiLuaHelpers.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/UguiTextTool.h"

namespace {

// Builds a new vector of strings at each read of the property, so a script is given the values and
// no reference to the tool's own list.
std::vector<std::string> DefaultQuality() {
    const auto& quality = UguiTextTool::defaultQuality();
    return {quality.begin(), quality.end()};
}

}  // namespace

void BindRichText(lua_State* L) {
    BindDelegateTypeOnce<RichText::HyperlinkAction>(L, "RichText.HyperlinkAction");
    BindDelegateTypeOnce<RichText::NormalClickAction>(L, "RichText.NormalClickAction");
    LuaClass<RichText>(L, "RichText")
        .Base<engine::Text>()
        .Property<&RichText::text, &RichText::SetText>("text")
        .Property<&RichText::textOriginal>("textOriginal")
        .Property<&GetMember<&RichText::showUnderline>, &SetMember<&RichText::showUnderline>>(
            "showUnderline")
        .Property<&GetMember<&RichText::onHrefClick>, &SetMember<&RichText::onHrefClick>>(
            "onHrefClick")
        .Property<&GetMember<&RichText::onNormalClick>, &SetMember<&RichText::onNormalClick>>(
            "onNormalClick")
        .StaticProperty<&GetAt<&RichText::onHrefClickGlobal>, &SetAt<&RichText::onHrefClickGlobal>>(
            "onHrefClickGlobal")
        .End();
    LuaClass<UguiTextTool>(L, "UguiTextTool")
        .StaticProperty<&DefaultQuality>("defaultQuality")
        .Static<&UguiTextTool::QualityText>("QualityText")
        .Static<&UguiTextTool::ColorText24>("ColorText24")
        .Static<&UguiTextTool::ColorText32>("ColorText32")
        .Static<&UguiTextTool::FixRichText>("FixRichText")
        .Static<&UguiTextTool::ConvertToVerticalWord>("ConvertToVerticalWord")
        .End();
}
