#pragma once

#include "engine/ui/Image.h"

/// An invisible touch area: it takes pointer input like any image but draws nothing unless
/// showImage is set (to see it while laying out a window).
class NoneImage : public engine::Image {
    ENGINE_COMPONENT(NoneImage)

public:
    bool showImage = false;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};
