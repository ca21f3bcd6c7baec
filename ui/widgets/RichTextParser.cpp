#include "ui/widgets/RichTextParser.h"

#include <algorithm>
#include <climits>

#include "engine/ui/QuadTag.h"
#include "engine/ui/TextChars.h"

namespace richtext {
namespace {

constexpr std::string_view kLinkOpen = "<sup=";
constexpr std::string_view kLinkClose = "</sup>";

// Vertex indices are 32-bit: a text too long for them keeps its tags as plain text.
int VertexIndex(size_t characters, int offset) {
    const size_t limit = (static_cast<size_t>(INT_MAX) - 3) / 4;
    return static_cast<int>(std::min(characters, limit)) * 4 + offset;
}

}  // namespace

std::string ParseLinks(std::string_view source, std::vector<HrefInfo>& infos) {
    // Scratch buffers of the thread that keep their capacity from one text to the next.
    thread_local std::string s_TextBuilder;
    thread_local std::vector<size_t> s_linkBytes;
    std::string& builder = s_TextBuilder;
    std::vector<size_t>& linkBytes = s_linkBytes;
    builder.clear();
    linkBytes.clear();
    size_t used = 0;
    size_t rest = 0;
    for (size_t open = source.find(kLinkOpen); open != std::string_view::npos;
         open = source.find(kLinkOpen, rest)) {
        // <sup=(.*?)>(.*?)</sup>: the name ends at the first '>', the text at the first
        // closing tag after it; without those no later link can match either.
        const size_t nameEnd = source.find('>', open + kLinkOpen.size());
        if (nameEnd == std::string_view::npos) {
            break;
        }
        const size_t shownEnd = source.find(kLinkClose, nameEnd + 1);
        if (shownEnd == std::string_view::npos) {
            break;
        }
        builder.append(source.substr(rest, open - rest));
        if (used == infos.size()) {
            infos.emplace_back();
        }
        HrefInfo& info = infos[used++];
        info.name.assign(source.substr(open + kLinkOpen.size(), nameEnd - open - kLinkOpen.size()));
        linkBytes.push_back(builder.size());
        builder.append(source.substr(nameEnd + 1, shownEnd - nameEnd - 1));
        linkBytes.push_back(builder.size());
        rest = shownEnd + kLinkClose.size();
    }
    for (size_t i = used; i < infos.size(); ++i) {
        infos[i].startIndex = 0;
        infos[i].endIndex = 0;
        infos[i].name.clear();
        infos[i].boxes.clear();
    }
    builder.append(source.substr(rest));
    // Characters as the text's mesh counts them, the whole text decoded at once (a broken
    // sequence may join bytes on both sides of a tag): those that start before each offset.
    size_t characters = 0;
    size_t byte = 0;
    size_t length = 1;
    for (size_t k = 0; k < linkBytes.size(); ++k) {
        for (; byte < linkBytes[k]; byte += length) {
            engine::DecodeTextChar(builder, byte, length);
            ++characters;
        }
        HrefInfo& info = infos[k / 2];
        if (k % 2 == 0) {
            info.startIndex = VertexIndex(characters, 0);
        } else {
            info.endIndex = VertexIndex(characters, -1);
        }
    }
    return builder;
}

void ParseImages(std::string_view text, std::vector<ImageInfo>& infos) {
    constexpr std::string_view kOpen = "<quad name=";
    size_t used = 0;
    size_t characters = 0;
    size_t counted = 0;
    for (size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at)) {
        const auto tag = engine::MatchQuadTag(text, at);
        if (!tag) {
            ++at;
            continue;
        }
        characters += engine::CountTextChars(text.substr(counted, at - counted));
        counted = at;
        if (used == infos.size()) {
            infos.emplace_back();
        }
        ImageInfo& info = infos[used++];
        info.endIndex = VertexIndex(characters, 3);
        const size_t hash = tag->name.find('#');
        info.spriteAtlas.assign(tag->name.substr(0, hash));
        // The sprite is the second part: none without a '#', and a third part is dropped.
        std::string_view sprite;
        if (hash != std::string_view::npos) {
            sprite = tag->name.substr(hash + 1);
            sprite = sprite.substr(0, sprite.find('#'));
        }
        info.spriteName.assign(sprite);
        info.size = tag->size;
        info.widthScale = tag->width;
        at += tag->length;
    }
    for (size_t i = used; i < infos.size(); ++i) {
        infos[i].endIndex = 0;
    }
}

}  // namespace richtext
