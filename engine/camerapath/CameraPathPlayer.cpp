#include "engine/camerapath/CameraPathPlayer.h"

#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(CameraPathPlayer, Behaviour)

void CameraPathPlayer::Play(Camera* camera) {
    if (camera == nullptr) {
        return;
    }
    m_camera = camera;
    m_time = 0.0f;
    m_playing = true;
    Apply();
}

void CameraPathPlayer::Stop() {
    m_playing = false;
}

void CameraPathPlayer::Apply() {
    Camera* camera = m_camera.Get();
    if (camera == nullptr || m_path.empty()) {
        return;
    }
    const CameraPath::Pose pose = m_path.Sample(m_time);
    camera->transform()->SetPosition(pose.position);
    camera->transform()->SetRotation(pose.rotation);
    if (m_path.hasFov()) {
        camera->SetFieldOfView(pose.fov);
    }
}

void CameraPathPlayer::Update() {
    if (!m_playing) {
        return;
    }
    if (m_camera.Get() == nullptr) {
        // The camera went: nothing is left to move, and nobody waits on a pose.
        m_playing = false;
        Log::Warning("CameraPathPlayer on '{}': its camera is gone", gameObject()->name());
        return;
    }
    m_time += m_path.realTime() ? Time::unscaledDeltaTime() : Time::deltaTime();
    const bool ended = m_time >= m_path.duration();
    if (ended) {
        m_time = m_path.duration();
    }
    Apply();
    if (ended) {
        m_playing = false;
        const std::function<void()> finished = onFinished;
        if (finished) {
            finished();
        }
    }
}

void CameraPathPlayer::ReadFields(const TemplateReader& reader) {
    Behaviour::ReadFields(reader);
    const auto points = reader.fields().find("points");
    if (points == reader.fields().end() || (points->is_array() && points->empty())) {
        return;  // a player whose path comes later
    }
    CameraPath path;
    std::string why;
    if (!CameraPath::Parse(reader.fields(), path, &why)) {
        Log::Warning("CameraPathPlayer: not a camera path ({})", why);
        return;
    }
    m_path = std::move(path);
}

void CameraPathPlayer::WriteFields(TemplateWriter& writer) const {
    Behaviour::WriteFields(writer);
    const CameraPath::Json fields = m_path.ToJson();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        writer.fields()[it.key()] = it.value();
    }
}

}  // namespace engine
