#pragma once

#include "engine/core/Delegate.h"
#include "engine/core/Rect.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

/// A full-screen dimming mask with a rectangular hole (tutorials pointing at one control):
/// four bands around hollowRect, optionally fading to clear at the hole's centre. Touches
/// in the hole pass through to what lies beneath, and the hole reports touches going down
/// and up in it. Rectangles are in the top canvas's units about the screen centre.
class MaskHollow : public engine::Image, public engine::ICanvasRaycastFilter {
    ENGINE_COMPONENT(MaskHollow)

public:
    using Action = engine::Delegate<void()>;

    int viewWidth = 1280;
    int viewHeight = 720;
    bool gradient = false;
    Action onHollowDown;
    Action onHollowUp;

    const engine::Rect& hollowRect() const { return m_hollowRect; }
    /// A different rectangle rebuilds the mesh.
    void SetHollowRect(const engine::Rect& rect);

    bool IsRaycastLocationValid(glm::vec2 screenPoint,
                                const engine::Camera* eventCamera) const override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Update() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    engine::Rect m_hollowRect;
};
