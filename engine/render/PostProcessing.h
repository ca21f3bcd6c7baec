#pragma once

#include <memory>
#include <string>

#include "engine/archive/Asset.h"
#include "engine/scene/Behaviour.h"

namespace engine {

/// One effect of the post-processing stack: on or off, and its settings, which are read and
/// written back as a whole.
template <class Settings>
class PostProcessingModel {
public:
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    const Settings& settings() const { return m_settings; }
    void SetSettings(const Settings& settings) { m_settings = settings; }

private:
    bool m_enabled = false;
    Settings m_settings;
};

struct AntialiasingSettings {
    /// A pixel whose neighbourhood's brightness spans more than this (0 to 1) is smoothed.
    float edgeThreshold = 0.125f;
};

struct BloomSettings {
    /// How much of the glow is added.
    float intensity = 0.5f;
    /// Brightness (0 to 1) above which pixels glow.
    float threshold = 0.8f;
    /// 0: a hard cut at the threshold; 1: a soft start from half the threshold.
    float softKnee = 0.5f;
    /// The glow's spread: boxes of radius × the picture's height ÷ 200 pixels each way.
    float radius = 4.0f;
};

enum class Tonemapper { None = 0, Neutral = 1 };

struct ColorGradingSettings {
    struct Tonemapping {
        Tonemapper tonemapper = Tonemapper::Neutral;
        float neutralBlackIn = 0.02f;
        float neutralWhiteIn = 10.0f;
        float neutralBlackOut = 0.0f;
        float neutralWhiteOut = 10.0f;
        float neutralWhiteLevel = 5.3f;
        float neutralWhiteClip = 10.0f;
    };
    struct Basic {
        /// Exposure in stops.
        float postExposure = 0.0f;
        /// −100 (blue) to 100 (yellow).
        float temperature = 0.0f;
        /// −100 (green) to 100 (magenta).
        float tint = 0.0f;
        /// Degrees round the colour wheel.
        float hueShift = 0.0f;
        /// 1: unchanged, 0: grey.
        float saturation = 1.0f;
        /// 1: unchanged.
        float contrast = 1.0f;
    };
    Tonemapping tonemapping;
    Basic basic;
};

/// What the post-processing stack does: its three effects and their settings.
class PostProcessingProfile : public Asset {
public:
    explicit PostProcessingProfile(std::string name = "PostProcessingProfile");

    /// A copy of its own, as a component that changes its profile must have.
    std::shared_ptr<PostProcessingProfile> Copy() const;

    PostProcessingModel<AntialiasingSettings> antialiasing;
    PostProcessingModel<BloomSettings> bloom;
    PostProcessingModel<ColorGradingSettings> colorGrading;
};

/// The post-processing stack on a camera: while enabled and given a profile, the renderer
/// applies the profile's enabled effects to the camera's picture at its image effects
/// (docs/renderer.md).
class PostProcessingBehaviour : public Behaviour {
    ENGINE_COMPONENT(PostProcessingBehaviour)

public:
    const std::shared_ptr<PostProcessingProfile>& profile() const { return m_profile; }
    void SetProfile(std::shared_ptr<PostProcessingProfile> profile) {
        m_profile = std::move(profile);
    }

protected:
    bool takesFrameCalls() const override { return false; }

private:
    std::shared_ptr<PostProcessingProfile> m_profile;
};

}  // namespace engine
