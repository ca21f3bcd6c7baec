#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Rect.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"

/// Fits its camera's viewport to a 16:9 picture, once when first enabled: screens within
/// 0.1 of 16:9 keep the whole screen, others get black bars (drawn by one shared black
/// background camera, "Black Camera For Adapt"). Then it disables itself.
class CameraAdapt : public engine::Behaviour {
    ENGINE_COMPONENT(CameraAdapt)

public:
    static constexpr float ExpectAspect = 16.0f / 9.0f;
    static constexpr float DeltaAspect = 0.1f;

    bool enableBlackEdge = true;

    /// The viewport and aspect for a screen of that size on that device model; blackEdge
    /// tells whether the bars need the black camera.
    struct Fit {
        engine::Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};
        float aspect = ExpectAspect;
        bool blackCamera = false;
    };
    static Fit FitFor(float width, float height, bool enableBlackEdge, const std::string& model);

    /// The client's black background camera, or nullptr.
    static engine::Camera* blackCamera();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnEnable() override;

private:
    static void BuildBlackCamera();
    static void DestroyBlackCamera();

    engine::Handle<engine::Camera> m_camera;
    bool m_adapted = false;
};
