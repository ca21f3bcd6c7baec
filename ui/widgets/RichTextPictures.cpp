/*
 * Gives a picture image its empty look by taking its sprite away; the image must not be null.
 */
#include "ui/widgets/RichTextPictures.h"

#include "engine/ui/Image.h"

namespace richtextpictures {

void Load(engine::Image* /*image*/, std::string_view /*bundleName*/,
          std::string_view /*spriteName*/) {}

void Stop(engine::Image* /*image*/) {}

void ShowEmpty(engine::Image* image) {
    image->SetSprite(nullptr);
}

}  // namespace richtextpictures
