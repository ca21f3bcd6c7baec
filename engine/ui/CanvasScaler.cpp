/*
 * Computes a pixels-per-unit factor from the settings and the screen size and hands it to the root
 * canvas on the same object. Setters store their value and call Handle, which also runs on
 * enabling and in each Update; Handle gets the number from ComputeScaleFactor, and the canvas
 * ignores an unchanged one.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(CanvasScaler, Behaviour)

void CanvasScaler::SetUiScaleMode(ScaleMode mode) {
    m_uiScaleMode = mode;
    Handle();
}

void CanvasScaler::SetScaleFactor(float factor) {
    m_scaleFactor = factor;
    Handle();
}

void CanvasScaler::SetReferenceResolution(glm::vec2 resolution) {
    m_referenceResolution = resolution;
    Handle();
}

void CanvasScaler::SetScreenMatchMode(ScreenMatchMode mode) {
    m_screenMatchMode = mode;
    Handle();
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
    m_matchWidthOrHeight = std::clamp(match, 0.0f, 1.0f);
    Handle();
}

float CanvasScaler::ComputeScaleFactor(float screenWidth, float screenHeight) const {
    float factor = m_scaleFactor;
    // A reference resolution with a side not above 0 cannot be divided by, so the constant factor
    // is used instead.
    if (m_uiScaleMode == ScaleMode::ScaleWithScreenSize && m_referenceResolution.x > 0.0f &&
        m_referenceResolution.y > 0.0f) {
        const float rx = screenWidth / m_referenceResolution.x;
        const float ry = screenHeight / m_referenceResolution.y;
        // A 1600 x 600 screen against 800 x 600 has ratios 2 and 1: Expand gives 1, Shrink gives
        // 2, and a match of 0.5 gives about 1.41.
        switch (m_screenMatchMode) {
            case ScreenMatchMode::MatchWidthOrHeight:
                // In log space, so halfway between a 2x and a 0.5x ratio is 1x.
                factor = std::exp2(std::lerp(std::log2(rx), std::log2(ry), m_matchWidthOrHeight));
                break;
            case ScreenMatchMode::Expand:
                factor = std::min(rx, ry);
                break;
            case ScreenMatchMode::Shrink:
                factor = std::max(rx, ry);
                break;
        }
    }
    // Canvas::SetScaleFactor accepts only factors above 0. A screen width of 0 under Expand gives
    // 0, for instance, and ends up as 1 here.
    return factor > 0.0f && std::isfinite(factor) ? factor : 1.0f;
}

Canvas* CanvasScaler::RootCanvasHere() const {
    Canvas* canvas = gameObject() != nullptr ? gameObject()->GetComponent<Canvas>() : nullptr;
    // A nested canvas takes its root's factor, so a scaler beside one has nothing to set.
    return canvas != nullptr && canvas->isRootCanvas() ? canvas : nullptr;
}

void CanvasScaler::Handle() {
    // Without this check, a setter called on a disabled scaler would replace the 1 that OnDisable
    // left on the canvas.
    if (!isActiveAndEnabled()) {
        return;
    }
    if (Canvas* canvas = RootCanvasHere()) {
        canvas->SetScaleFactor(ComputeScaleFactor(static_cast<float>(Screen::width()),
                                                  static_cast<float>(Screen::height())));
    }
}

void CanvasScaler::OnDisable() {
    // Sets the canvas directly, because Handle would apply the computed factor or do nothing.
    if (Canvas* canvas = RootCanvasHere()) {
        canvas->SetScaleFactor(1.0f);
    }
}

void CanvasScaler::ReadFields(const TemplateReader& reader) {
    // Any number other than 1 selects the constant mode, whereas an out-of-range match mode below
    // keeps the current one. The fields are set without calling Handle, so they take effect on
    // enabling or in the next Update.
    m_uiScaleMode = reader.GetInt("uiScaleMode", static_cast<int>(m_uiScaleMode)) == 1
                        ? ScaleMode::ScaleWithScreenSize
                        : ScaleMode::ConstantPixelSize;
    m_scaleFactor = reader.GetFloat("scaleFactor", m_scaleFactor);
    m_referenceResolution = reader.GetVec2("referenceResolution", m_referenceResolution);
    const int match = reader.GetInt("screenMatchMode", static_cast<int>(m_screenMatchMode));
    m_screenMatchMode =
        match >= 0 && match <= 2 ? static_cast<ScreenMatchMode>(match) : m_screenMatchMode;
    m_matchWidthOrHeight =
        std::clamp(reader.GetFloat("matchWidthOrHeight", m_matchWidthOrHeight), 0.0f, 1.0f);
}

void CanvasScaler::WriteFields(TemplateWriter& writer) const {
    writer.SetInt("uiScaleMode", static_cast<int>(m_uiScaleMode));
    writer.SetFloat("scaleFactor", m_scaleFactor);
    writer.SetVec2("referenceResolution", m_referenceResolution);
    writer.SetInt("screenMatchMode", static_cast<int>(m_screenMatchMode));
    writer.SetFloat("matchWidthOrHeight", m_matchWidthOrHeight);
}

}  // namespace engine
