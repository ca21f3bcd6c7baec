#pragma once

#include <deque>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Handle.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

/// A surface to paint on with a finger: strokes are stamped into its own paint texture (a
/// temporary render texture of accuracy × the screen's size) with a soft round brush, through
/// the brush shader's passes (0 clears, 1 stamps one point). Moving the finger moves the brush
/// pointer; every frame the pointer's path is cut into points brushSmoothStep apart and up to
/// brushSmoothRate ÷ the target frame rate of them are stamped, so a fast stroke is drawn
/// over the following frames. Positions are the top canvas's, from its centre, y up. Main
/// thread only.
class UIPainter : public engine::RawImage,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IPointerClickHandler {
    ENGINE_COMPONENT(UIPainter)

public:
    float accuracy = 0.5f;
    engine::Handle<engine::RectTransform> brushPointer;
    glm::vec4 brushColor{1.0f};
    /// Diameter, canvas units.
    float brushSize = 180.0f;
    float brushHardness = 0.25f;
    float brushFlow = 0.5f;
    /// Distance between stamped points along a stroke, canvas units; 0 or less stamps the
    /// stroke's end only.
    float brushSmoothStep = 5.0f;
    /// Stamped points per second.
    int brushSmoothRate = 1200;
    std::shared_ptr<engine::Shader> brushShader;

    /// Forgets the points waiting and clears the paint texture.
    void Clear();
    /// The next frame paints nothing for the jump to where the pointer is now.
    void ResetBrushPosition();

    const std::shared_ptr<engine::RenderTexture>& paintTexture() const { return m_tempRT; }
    const std::deque<glm::vec2>& queuedPoints() const { return m_queuePoints; }
    /// Points stamped in one frame at the target frame rate (30 when none is set).
    int stampsPerFrame() const;

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    glm::vec2 PointerPosition() const;
    void MovePointer(glm::vec2 position);
    void QueueStroke(glm::vec2 from, glm::vec2 to);
    void Stamp(glm::vec2 point);
    void ReleaseTexture();

    std::shared_ptr<engine::Material> m_brushMaterial;
    std::shared_ptr<engine::RenderTexture> m_tempRT;
    glm::vec2 m_prevBrushPos{0.0f};
    std::deque<glm::vec2> m_queuePoints;
    bool m_isDraging = false;
};
