#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/RichTextInfo.h"

/// The two tags of rich text, matched lazily, in order, across line breaks:
///   link  <sup=NAME>SHOWN</sup>
///   image <quad name=ATLAS#SPRITE size=H width=F/> (engine/ui/QuadTag.h)
/// Entries of the lists are reused from one text to the next; those beyond the text's tags
/// are marked not in use (endIndex 0).
namespace richtext {

/// The source without its link tags; one HrefInfo a link (boxes and underlines kept).
std::string ParseLinks(std::string_view source, std::vector<HrefInfo>& infos);

/// One ImageInfo a picture tag of the link-free text (which keeps the tags).
void ParseImages(std::string_view text, std::vector<ImageInfo>& infos);

}  // namespace richtext
