#pragma once

#include <memory>
#include <string_view>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/render/PostProcessing.h"
#include "engine/scene/Behaviour.h"

#include "render/PostProcessingConfig.h"

/// Puts the post-processing stack on the main camera with a copy of the built-in profile
/// "PostProcessing", switches it and high dynamic range every frame, lets the main camera
/// draw the layers of its overlay cameras "FightCamera" and "TopCamera" while high dynamic
/// range is on, and applies configuration texts to the profile. Its object is named
/// "PostProcessingWrapper" and survives scene loads.
class PostProcessingWrapper : public engine::Behaviour {
    ENGINE_COMPONENT(PostProcessingWrapper)

public:
    static constexpr const char* kObjectName = "PostProcessingWrapper";
    static constexpr const char* kProfileName = "PostProcessing";

    /// Applies a JSON configuration (PostProcessingConfig). False, with an error line and
    /// nothing changed, without a profile or for text that is not a JSON object.
    bool SetConfig(std::string_view settings);

    const std::shared_ptr<engine::PostProcessingProfile>& profile() const {
        return _postProcessingProfile;
    }
    bool postProcessingEnable() const { return _switches.postProcessingEnable; }
    bool hdrEnable() const { return _switches.hdrEnable; }
    engine::PostProcessingBehaviour* mainCameraPostProcessing() const {
        return _mainCameraPostProcessing.Get();
    }

protected:
    void Awake() override;
    void Update() override;

private:
    void LoadProfile();
    void ApplyLayers(engine::Camera& main);

    std::shared_ptr<engine::PostProcessingProfile> _postProcessingProfile;
    engine::Handle<engine::Camera> _mainCamera;
    engine::Handle<engine::Camera> _fightCamera;
    engine::Handle<engine::Camera> _topCamera;
    engine::Handle<engine::PostProcessingBehaviour> _mainCameraPostProcessing;
    /// _postProcessingEnable and _hdrEnable.
    PostProcessingSwitches _switches;
    /// The layers the wrapper added to the main camera's mask (the rest are its own).
    int m_addedLayers = 0;
};
