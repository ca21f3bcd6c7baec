#pragma once

#include <memory>
#include <string>

#include "engine/archive/Asset.h"

namespace engine {

/// A font's metrics. Headless there are no glyphs: by default every character advances
/// fontSize × advanceFactor (0.5) and a line is fontSize × lineHeightFactor (1.2) high, so
/// text measures the same everywhere. Shared: texts hold it by pointer. The named fonts are
/// the process's, for every client (thread-safe); they belong to no client's object table.
class Font : public Asset {
public:
    Font(std::string name, float advanceFactor = 0.5f, float lineHeightFactor = 1.2f);

    /// The built-in font "Arial" that texts start with.
    static std::shared_ptr<Font> GetDefault();
    /// The font registered under that name, or a new fixed-advance font of that name
    /// (registered for the rest of the run).
    static std::shared_ptr<Font> Get(const std::string& name);
    /// Makes the font what Get(name()) answers from now on, in every client; it leaves its
    /// client's object table (handles to it read none).
    static void Register(std::shared_ptr<Font> font);

    /// Canvas units a character advances at that size.
    virtual float GetAdvance(char32_t character, int fontSize) const;
    /// Canvas units from one line's top to the next one's.
    virtual float GetLineHeight(int fontSize) const;

private:
    float m_advanceFactor;
    float m_lineHeightFactor;
};

}  // namespace engine
