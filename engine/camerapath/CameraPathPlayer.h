#pragma once

#include <functional>

#include "engine/camerapath/CameraPath.h"
#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"

namespace engine {

/// Plays a CameraPath on a camera: each frame it puts the camera's node at the path's pose
/// for the time played (world space) and sets its field of view when the path carries
/// one; at the last point's time it stops there and calls onFinished once. Advances by the
/// scaled frame time, or the unscaled one for a real-time path. Main thread.
///
/// Template fields: the path's own form (CameraPath::ToJson).
class CameraPathPlayer : public Behaviour {
    ENGINE_COMPONENT(CameraPathPlayer)

public:
    const CameraPath& path() const { return m_path; }
    void SetPath(CameraPath path) { m_path = std::move(path); }

    /// Starts from the first point at once; a playing path starts over on the new camera.
    /// Nothing for no camera.
    void Play(Camera* camera);
    /// Stops where it is, without onFinished.
    void Stop();
    bool isPlaying() const { return m_playing; }
    /// Seconds played.
    float time() const { return m_time; }

    /// Called once when the path reaches its end (not on Stop). It may destroy the player.
    std::function<void()> onFinished;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Update() override;

private:
    void Apply();

    CameraPath m_path;
    Handle<Camera> m_camera;
    float m_time = 0.0f;
    bool m_playing = false;
};

}  // namespace engine
