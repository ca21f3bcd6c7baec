#pragma once

#include <string_view>

namespace engine {
class Image;
}

/// How a rich text's picture images get their sprites.
namespace richtextpictures {

/// Shows the sprite (or, for a name ending in "_", the sequence) from the atlas bundle.
void Load(engine::Image* image, std::string_view bundleName, std::string_view spriteName);
/// Stops the image's animation and any pending load.
void Stop(engine::Image* image);
/// The look of a picture before its sprite arrives.
void ShowEmpty(engine::Image* image);

}  // namespace richtextpictures
