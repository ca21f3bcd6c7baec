#pragma once

#include <glm/glm.hpp>

#include "engine/scene/Behaviour.h"

namespace engine {

class Canvas;

/// Sets the scale factor of the root canvas on its object from the screen size: at once
/// when a setting changes or it is enabled, and every frame after that (the screen may
/// change). Disabled, it leaves the canvas at 1.
class CanvasScaler : public Behaviour {
    ENGINE_COMPONENT(CanvasScaler)

public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode {
        /// Between width (0) and height (1) by matchWidthOrHeight, in log space.
        MatchWidthOrHeight = 0,
        /// The smaller ratio: the whole reference resolution fits on the screen.
        Expand = 1,
        /// The larger ratio: the reference resolution covers the screen.
        Shrink = 2,
    };

    ScaleMode uiScaleMode() const { return m_uiScaleMode; }
    void SetUiScaleMode(ScaleMode mode);
    /// Pixels per canvas unit in ConstantPixelSize mode.
    float scaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(float factor);
    /// Pixels; (800, 600) by default.
    glm::vec2 referenceResolution() const { return m_referenceResolution; }
    void SetReferenceResolution(glm::vec2 resolution);
    ScreenMatchMode screenMatchMode() const { return m_screenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode mode);
    float matchWidthOrHeight() const { return m_matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float match);

    /// The factor these settings give for a screen of that size.
    float ComputeScaleFactor(float screenWidth, float screenHeight) const;
    /// Applies the factor to the canvas now.
    void Handle();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override { Handle(); }
    void OnDisable() override;
    void Update() override { Handle(); }

private:
    Canvas* RootCanvasHere() const;

    ScaleMode m_uiScaleMode = ScaleMode::ConstantPixelSize;
    float m_scaleFactor = 1.0f;
    glm::vec2 m_referenceResolution{800.0f, 600.0f};
    ScreenMatchMode m_screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_matchWidthOrHeight = 0.0f;
};

}  // namespace engine
