#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Rect.h"
#include "engine/ui/Image.h"

/// One link of a rich text. Vertex indices count four a character of the shown text.
struct HrefInfo {
    /// First vertex of the link's text.
    int startIndex = 0;
    /// Last vertex of the link's text; 0 when the entry is not in use.
    int endIndex = 0;
    /// The link's parameter.
    std::string name;
    /// One a line the link spans, in the text's mesh coordinates.
    std::vector<engine::Rect> boxes;
    std::vector<engine::Handle<engine::Image>> underlines;
    /// Colour of the link's text, for its underline.
    glm::vec4 color{1.0f};
};

/// One inline picture of a rich text.
struct ImageInfo {
    /// Last vertex of the placeholder character; 0 when the entry is not in use.
    int endIndex = 0;
    std::string spriteAtlas;
    std::string spriteName;
    /// Height, canvas units.
    float size = 0.0f;
    /// Width as a factor of the height.
    float widthScale = 0.0f;
    /// Centre of the picture in mesh coordinates.
    glm::vec2 pos{0.0f};
    engine::Handle<engine::Image> image;
};
