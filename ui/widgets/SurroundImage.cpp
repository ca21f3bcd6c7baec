/*
 * Sends four floats to a shader every frame and lets the device's acceleration steer two of them.
 * SurroundImageGravity writes the balance of the SurroundImage on its own object, and that image
 * packs balance and amplitude into one vector for its material. Each looks up what it needs once,
 * in Start: the shader property id and the handle to the image. Nothing here orders the two
 * updates, so a new balance may reach the shader a frame later.
 */
#include "ui/widgets/SurroundImage.h"

#include <algorithm>

#include <glm/common.hpp>

#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(SurroundImage, engine::Image)
ENGINE_DEFINE_COMPONENT(SurroundImageGravity, engine::Behaviour)

void SurroundImage::Start() {
    ID_WP_SURROUND = engine::Shader::PropertyToID("WP_SURROUND");
}

void SurroundImage::Update() {
    // The id is -1 until Start has run, and the material may be unset; in both cases nothing is
    // sent.
    if (material != nullptr && ID_WP_SURROUND >= 0) {
        material->SetVector(ID_WP_SURROUND, {balanceX, balanceY, amplitudeX, amplitudeY});
    }
}

void SurroundImage::ReadFields(const engine::TemplateReader& reader) {
    engine::Image::ReadFields(reader);
    balanceX = reader.GetFloat("balanceX", balanceX);
    balanceY = reader.GetFloat("balanceY", balanceY);
    amplitudeX = reader.GetFloat("amplitudeX", amplitudeX);
    amplitudeY = reader.GetFloat("amplitudeY", amplitudeY);
}

void SurroundImage::WriteFields(engine::TemplateWriter& writer) const {
    engine::Image::WriteFields(writer);
    writer.SetFloat("balanceX", balanceX);
    writer.SetFloat("balanceY", balanceY);
    writer.SetFloat("amplitudeX", amplitudeX);
    writer.SetFloat("amplitudeY", amplitudeY);
}

void SurroundImageGravity::Start() {
    simg = gameObject()->GetComponent<SurroundImage>();
}

void SurroundImageGravity::Update() {
    SurroundImage* image = simg.Get();
    // The object may have no SurroundImage, or may have lost it since Start, so the handle is
    // checked each frame.
    if (image == nullptr) {
        return;
    }
    // An unclamped factor would overshoot (and, past 2, swing ever wider) on a long frame.
    const float t = std::clamp(engine::Time::deltaTime() * speed, 0.0f, 1.0f);
    const glm::vec3 a = engine::Input::acceleration();
    // With speed 3 and a frame time of 0.02, t is 0.06, so a balance of 0 under an acceleration of
    // 0.5 moves to 0.03.
    image->balanceX = glm::mix(image->balanceX, a.x, t);
    image->balanceY = glm::mix(image->balanceY, a.y, t);
}

void SurroundImageGravity::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    speed = reader.GetFloat("speed", speed);
}

void SurroundImageGravity::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetFloat("speed", speed);
}
