/*
 * Turns the screen size and device model into a viewport and aspect, and applies both to the
 * camera on the same object. OnEnable drives it: FitFor works out the numbers without touching any
 * state, then the shared black camera is built, kept or destroyed to match. That camera is reached
 * through a handle in the engine's state store, so all instances see the same one. A screen
 * resized later is not fitted again.
 */
#include "render/CameraAdapt.h"

#include <cmath>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(CameraAdapt, engine::Behaviour)

namespace {

// Holds a handle, not a pointer, because the camera's object can go away on its own; users test
// Get() for null.
struct BlackCameraState {
    engine::Handle<engine::Camera> camera;
};
BlackCameraState& BlackState() {
    return engine::StateStore::Current().Get<BlackCameraState>();
}

}  // namespace

CameraAdapt::Fit CameraAdapt::FitFor(float width, float height, bool enableBlackEdge,
                                     const std::string& model) {
    Fit fit;
    // Written as negated comparisons so that NaN is caught too; a zero height would otherwise
    // divide by zero below.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        // No screen yet: nothing to fit, keep the whole (empty) screen.
        return fit;
    }
    const float ratio = width / height;
    if (!enableBlackEdge) {
        fit.aspect = ratio;
        return fit;
    }
    // Tested before the ratio, so these models get the fixed inset whatever their screen shape.
    // Width and height both shrink to 0.94, which keeps the viewport at the screen's own ratio.
    if (model.find("iPhone10,3") != std::string::npos ||
        model.find("iPhone10,6") != std::string::npos) {
        fit.aspect = ratio;
        fit.viewport = {0.03f, 0.06f, 0.94f, 0.94f};
        fit.blackCamera = true;
        return fit;
    }
    if (std::fabs(ratio - ExpectAspect) < DeltaAspect) {
        fit.aspect = ratio;
        return fit;
    }
    fit.aspect = ExpectAspect;
    fit.blackCamera = true;
    // Too wide gives side bars: 2400x1080 has ratio 2.22, x = (1 - 1920/2400) / 2 = 0.1, so the
    // picture spans 0.8 of the width. Too narrow gives bars above and below: 1600x1200 needs a
    // height of 900, so y = (1 - 0.75) / 2 = 0.125.
    if (ratio > ExpectAspect) {
        const float x = (1.0f - ExpectAspect * height / width) / 2.0f;
        fit.viewport = {x, 0.0f, 1.0f - 2.0f * x, 1.0f};
    } else {
        const float y = (1.0f - (width / ExpectAspect) / height) / 2.0f;
        fit.viewport = {0.0f, y, 1.0f, 1.0f - 2.0f * y};
    }
    return fit;
}

void CameraAdapt::OnEnable() {
    if (m_adapted) {
        return;
    }
    // Stays set for good, so enabling the component again changes neither this camera nor the
    // black one.
    m_adapted = true;
    m_camera = gameObject()->GetComponent<engine::Camera>();
    const std::string& model = engine::Application::deviceModel();
    const auto width = static_cast<float>(engine::Screen::width());
    const auto height = static_cast<float>(engine::Screen::height());
    const Fit fit = FitFor(width, height, enableBlackEdge, model);
    if (engine::Camera* camera = m_camera.Get()) {
        camera->SetAspect(fit.aspect);
        camera->SetRect(fit.viewport);
    }
    // With bars switched off the shared camera goes, even if another instance built it. With bars
    // on but not needed here, an existing one is left alone for the others.
    if (!enableBlackEdge) {
        DestroyBlackCamera();
    } else if (fit.blackCamera) {
        BuildBlackCamera();
    }
    SetEnabled(false);
}

engine::Camera* CameraAdapt::blackCamera() {
    return BlackState().camera.Get();
}

void CameraAdapt::BuildBlackCamera() {
    if (BlackState().camera.Get() != nullptr) {
        return;
    }
    engine::GameObject* go = engine::GameObject::Create("Black Camera For Adapt");
    // Must outlive scene changes, since a component that has already adapted will not build it
    // again.
    engine::DontDestroyOnLoad(go);
    auto* camera = go->AddComponent<engine::Camera>();
    camera->SetDepth(-100.0f);
    // An empty mask draws no objects, so this camera contributes only its black clear.
    camera->SetCullingMask(0);
    camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
    camera->SetBackgroundColor({0.0f, 0.0f, 0.0f, 1.0f});
    BlackState().camera = camera;
}

void CameraAdapt::DestroyBlackCamera() {
    if (engine::Camera* camera = BlackState().camera.Get()) {
        engine::Destroy(camera->gameObject());
    }
    // Cleared at once, so BuildBlackCamera can make a new camera without depending on when the
    // destruction takes effect.
    BlackState().camera = nullptr;
}

void CameraAdapt::ReadFields(const engine::TemplateReader& reader) {
    enableBlackEdge = reader.GetBool("enableBlackEdge", enableBlackEdge);
}

void CameraAdapt::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetBool("enableBlackEdge", enableBlackEdge);
}
