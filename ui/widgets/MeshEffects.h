#pragma once

#include "engine/core/Handle.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

/// Flips its graphic's mesh horizontally inside the mesh's own bounds.
class Mirror : public engine::BaseMeshEffect {
    ENGINE_COMPONENT(Mirror)

public:
    void ModifyMesh(engine::VertexHelper& vh) override;
};

/// Multiplies its graphic's red, green and blue by scale, clamped to full; alpha stays.
class ColorScale : public engine::BaseMeshEffect {
    ENGINE_COMPONENT(ColorScale)

public:
    float scale = 1.0f;

    void ModifyMesh(engine::VertexHelper& vh) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;
};

/// On a text: puts target (an icon, a bullet) at the top of the text's first drawn
/// character, offsetY above it, keeping the target's x. Changes no vertex.
class AlignmentTopFirstVertex : public engine::BaseMeshEffect {
    ENGINE_COMPONENT(AlignmentTopFirstVertex)

public:
    engine::Handle<engine::RectTransform> target;
    float offsetY = 2.0f;

    void ModifyMesh(engine::VertexHelper& vh) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;
};
