#include "engine/ui/Font.h"

#include <map>

namespace engine {
namespace {

std::map<std::string, std::shared_ptr<Font>>& Registry() {
    static std::map<std::string, std::shared_ptr<Font>> fonts;
    return fonts;
}

}  // namespace

// There is no font asset type in bundles yet; fonts travel as binary assets.
Font::Font(std::string name, float advanceFactor, float lineHeightFactor)
    : Asset(std::move(name), AssetType::Binary),
      m_advanceFactor(advanceFactor),
      m_lineHeightFactor(lineHeightFactor) {}

std::shared_ptr<Font> Font::GetDefault() {
    return Get("Arial");
}

std::shared_ptr<Font> Font::Get(const std::string& name) {
    auto& fonts = Registry();
    auto it = fonts.find(name);
    if (it == fonts.end()) {
        it = fonts.emplace(name, std::make_shared<Font>(name)).first;
    }
    return it->second;
}

void Font::Register(std::shared_ptr<Font> font) {
    if (font != nullptr) {
        Registry()[font->name()] = std::move(font);
    }
}

float Font::GetAdvance(char32_t /*character*/, int fontSize) const {
    return static_cast<float>(fontSize) * m_advanceFactor;
}

float Font::GetLineHeight(int fontSize) const {
    return static_cast<float>(fontSize) * m_lineHeightFactor;
}

}  // namespace engine
