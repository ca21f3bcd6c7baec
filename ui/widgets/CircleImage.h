#pragma once

#include "engine/core/Rect.h"
#include "engine/ui/Image.h"

/// A round image: a fan of segementCount triangles about the centre, its radius half the
/// width, the texture mapped by width and height separately. Fewer than 3 segments draw
/// nothing; a side of no size maps the whole circle to the texture's centre.
class CircleImage : public engine::Image {
    ENGINE_COMPONENT(CircleImage)

public:
    int segementCount = 64;

    /// The fan of a round image of that size and texture rectangle (s0, t0, s1, t1 as x,
    /// y, width, height of the texture coordinates).
    static void BuildFan(engine::VertexHelper& vh, glm::vec2 size, const engine::Rect& uv,
                         const glm::vec4& color, int segments);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};

/// CircleImage over a texture image: the texture rectangle is the image's uvRect.
class CircleRawImage : public engine::RawImage {
    ENGINE_COMPONENT(CircleRawImage)

public:
    int segementCount = 64;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};
