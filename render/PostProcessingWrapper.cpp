/*
 * Runs post-processing for the main camera. Awake loads the profile, looks the cameras up once and
 * attaches the stack; SetConfig later edits that same profile and the switches; Update carries the
 * switches to the stack, the camera and the quality settings. Without a profile Update does
 * nothing and SetConfig refuses, while without a main camera SetConfig still edits the profile.
 */
#include "render/PostProcessingWrapper.h"

#include <string>

#include "engine/app/QualitySettings.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(PostProcessingWrapper, engine::Behaviour)

using engine::Camera;

namespace {

// Null when main has no child of that name; ApplyLayers skips a null overlay.
Camera* ChildCamera(const Camera& main, std::string_view name) {
    engine::Transform* child = main.transform()->Find(name);
    return child != nullptr ? child->gameObject()->GetComponent<Camera>() : nullptr;
}

}  // namespace

void PostProcessingWrapper::LoadProfile() {
    const std::optional<std::string> text = engine::Resources::LoadText(kProfileName);
    if (!text) {
        engine::Log::Warning("PostProcessingWrapper: no built-in profile \"{}\"; it does nothing",
                             kProfileName);
        return;
    }
    // Filled locally and stored in the member only after Apply succeeds, so a non-null
    // _postProcessingProfile has been through Apply. No switches are passed, so flags in the
    // built-in text do not alter _switches.
    auto profile = std::make_shared<engine::PostProcessingProfile>(kProfileName);
    std::string error;
    if (!PostProcessingConfig::Apply(*text, *profile, nullptr, &error)) {
        engine::Log::Error("PostProcessingWrapper: the built-in profile \"{}\" is unreadable: {}",
                           kProfileName, error);
        return;
    }
    if (!error.empty()) {
        engine::Log::Warning("PostProcessingWrapper: the built-in profile \"{}\": {}", kProfileName,
                             error);
    }
    _postProcessingProfile = std::move(profile);
}

void PostProcessingWrapper::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    gameObject()->SetName(kObjectName);
    // Has to run before the stack is added below, which depends on the profile.
    LoadProfile();
    Camera* main = Camera::main();
    if (main == nullptr) {
        engine::Log::Warning("PostProcessingWrapper: there is no main camera to post-process");
        return;
    }
    _mainCamera = main;
    _fightCamera = ChildCamera(*main, "FightCamera");
    _topCamera = ChildCamera(*main, "TopCamera");
    if (_postProcessingProfile != nullptr) {
        auto* stack = main->gameObject()->AddComponent<engine::PostProcessingBehaviour>();
        stack->SetProfile(_postProcessingProfile);
        _mainCameraPostProcessing = stack;
    }
}

bool PostProcessingWrapper::SetConfig(std::string_view settings) {
    if (_postProcessingProfile == nullptr) {
        engine::Log::Warning("PostProcessingWrapper.SetConfig: there is no profile to configure");
        return false;
    }
    std::string error;
    if (!PostProcessingConfig::Apply(settings, *_postProcessingProfile, &_switches, &error)) {
        engine::Log::Error("PostProcessingWrapper.SetConfig: {}; the profile is unchanged", error);
        return false;
    }
    if (!error.empty()) {
        engine::Log::Warning("PostProcessingWrapper.SetConfig: {}", error);
    }
    return true;
}

// Rebuilds the mask from the camera's own layers on each call. With own layers 0x1 and an active
// overlay drawing 0x3, the mask becomes 0x3 and m_addedLayers 0x2; once the overlay is inactive,
// own is 0x3 & ~0x2 = 0x1 again. A layer both draw is not counted as added, so it stays.
void PostProcessingWrapper::ApplyLayers(Camera& main) {
    // Only what the wrapper added comes off again: layers the main camera draws of its own
    // stay, whatever the overlay cameras draw.
    const int own = main.cullingMask() & ~m_addedLayers;
    int mask = own;
    if (_switches.hdrEnable) {
        for (const Camera* overlay : {_fightCamera.Get(), _topCamera.Get()}) {
            if (overlay != nullptr && overlay->gameObject()->activeInHierarchy()) {
                mask |= overlay->cullingMask();
            }
        }
    }
    m_addedLayers = mask & ~own;
    main.SetCullingMask(mask);
}

void PostProcessingWrapper::Update() {
    if (_postProcessingProfile == nullptr) {
        return;
    }
    if (auto* stack = _mainCameraPostProcessing.Get()) {
        stack->SetEnabled(_switches.postProcessingEnable);
    }
    Camera* main = _mainCamera.Get();
    if (main == nullptr) {
        return;
    }
    // High dynamic range needs both switches, but the overlay layers follow hdrEnable alone: with
    // hdrEnable on and post-processing off, the camera gets no HDR and ApplyLayers still adds the
    // layers.
    if (_switches.hdrEnable) {
        if (engine::QualitySettings::antiAliasing() > 0) {
            engine::QualitySettings::SetAntiAliasing(0);
        }
        main->SetAllowHDR(_switches.postProcessingEnable);
    } else {
        main->SetAllowHDR(false);
    }
    ApplyLayers(*main);
}
