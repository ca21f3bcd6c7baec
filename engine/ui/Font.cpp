#include "engine/ui/Font.h"

#include <map>
#include <mutex>
#include <utility>

namespace engine {
namespace {

// Fonts are immutable metrics: one cache for every client of the process, under its lock.
// A cached font belongs to no client's object table, so any thread may hold it and it
// outlives every runtime.
struct FontCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Font>, std::less<>> fonts;
};

FontCache& Cache() {
    static auto* s_cache = new FontCache();
    return *s_cache;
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
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.fonts.find(name);
    if (it == cache.fonts.end()) {
        auto font = std::make_shared<Font>(name);
        font->Unregister();
        it = cache.fonts.emplace(name, std::move(font)).first;
    }
    return it->second;
}

void Font::Register(std::shared_ptr<Font> font) {
    if (font == nullptr) {
        return;
    }
    font->Unregister();
    FontCache& cache = Cache();
    // The replaced font may be the last reference: it goes after the lock.
    std::shared_ptr<Font> replaced;
    std::lock_guard lock(cache.mutex);
    replaced = std::exchange(cache.fonts[font->name()], std::move(font));
}
float Font::GetAdvance(char32_t /*character*/, int fontSize) const {
    return static_cast<float>(fontSize) * m_advanceFactor;
}

float Font::GetLineHeight(int fontSize) const {
    return static_cast<float>(fontSize) * m_lineHeightFactor;
}

}  // namespace engine
