// The rich text tag parsers on arbitrary text: links, then pictures of the link-free text.
// Checks the indices the mesh step relies on and, for short inputs, that the hand-written
// matchers find what the tags' regular expressions find.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/QuadTag.h"
#include "engine/ui/TextChars.h"

#include "ui/widgets/RichTextParser.h"

namespace {

// The failed invariant's line goes to the finding's log.
void CheckAt(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "invariant at line %d does not hold\n", line);
        std::abort();
    }
}
#define Check(condition) CheckAt((condition), __LINE__)

// The regular expressions of the tags, '.' spelled to match line breaks too.
const std::regex& LinkPattern() {
    static const std::regex pattern(R"(<sup=([\s\S]*?)>([\s\S]*?)</sup>)");
    return pattern;
}
const std::regex& PicturePattern() {
    static const std::regex pattern(
        R"(<quad name=([\s\S]+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?)/>)");
    return pattern;
}

// Characters of the whole text (as its mesh counts them) that start before the byte.
int CharactersBefore(std::string_view text, size_t byte) {
    int count = 0;
    size_t length = 1;
    for (size_t i = 0; i < byte; i += length) {
        engine::DecodeTextChar(text, i, length);
        ++count;
    }
    return count;
}

void CompareWithRegex(const std::string& source, const std::string& shown,
                      const std::vector<HrefInfo>& links, const std::vector<ImageInfo>& images) {
    std::string expected;
    size_t k = 0;
    auto rest = source.cbegin();
    for (std::sregex_iterator it(source.begin(), source.end(), LinkPattern()), end; it != end;
         ++it, ++k) {
        expected.append(rest, (*it)[0].first);
        Check(k < links.size() && links[k].name == (*it)[1].str());
        Check(links[k].startIndex == CharactersBefore(shown, expected.size()) * 4);
        expected.append((*it)[2].str());
        Check(links[k].endIndex == CharactersBefore(shown, expected.size()) * 4 - 1);
        rest = (*it)[0].second;
    }
    expected.append(rest, source.cend());
    Check(expected == shown);
    Check(k == links.size() || links[k].endIndex == 0);
    k = 0;
    for (std::sregex_iterator it(shown.begin(), shown.end(), PicturePattern()), end; it != end;
         ++it, ++k) {
        const auto at = static_cast<size_t>((*it)[0].first - shown.begin());
        Check(k < images.size());
        Check(images[k].endIndex == CharactersBefore(shown, at) * 4 + 3);
    }
    Check(k == images.size() || images[k].endIndex == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    std::vector<HrefInfo> links;
    const std::string shown = richtext::ParseLinks(source, links);
    Check(shown.size() <= source.size());
    const int vertices = static_cast<int>(engine::CountTextChars(shown)) * 4;
    int previousEnd = -1;
    for (const HrefInfo& link : links) {
        if (link.endIndex == 0 && link.startIndex == 0 && link.name.empty()) {
            continue;
        }
        Check(link.startIndex % 4 == 0 && link.startIndex > previousEnd);
        Check(link.endIndex >= link.startIndex - 1 && link.endIndex < vertices);
        Check((link.endIndex + 1) % 4 == 0);
        previousEnd = link.endIndex;
    }
    std::vector<ImageInfo> images;
    richtext::ParseImages(shown, images);
    int previousImage = -1;
    for (const ImageInfo& image : images) {
        Check(image.endIndex % 4 == 3 && image.endIndex > previousImage &&
              image.endIndex < vertices);
        Check(image.size >= 0.0f && image.size <= engine::kMaxQuadSize);
        Check(image.widthScale >= 0.0f && image.widthScale <= engine::kMaxQuadSize);
        previousImage = image.endIndex;
    }
    // std::regex recurses per character: only short inputs.
    if (size <= 256) {
        CompareWithRegex(source, shown, links, images);
    }
    return 0;
}
