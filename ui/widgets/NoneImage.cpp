/*
 * Puts either the base image's mesh or an empty one into the helper each time the mesh is built;
 * the switch is saved with the image's own fields.
 */
#include "ui/widgets/NoneImage.h"

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(NoneImage, engine::Image)

void NoneImage::OnPopulateMesh(engine::VertexHelper& vh) {
    if (showImage) {
        engine::Image::OnPopulateMesh(vh);
    } else {
        vh.Clear();
    }
}

void NoneImage::ReadFields(const engine::TemplateReader& reader) {
    engine::Image::ReadFields(reader);
    showImage = reader.GetBool("showImage", showImage);
}

void NoneImage::WriteFields(engine::TemplateWriter& writer) const {
    engine::Image::WriteFields(writer);
    writer.SetBool("showImage", showImage);
}
