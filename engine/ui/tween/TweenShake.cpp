/*
 * Shakes an object's local position around a stored rest point and puts it back there. Begin
 * chooses that point and hands it to the tween; OnUpdate computes each position from origin
 * instead of the previous position, so offsets do not add up.
 */
#include "engine/ui/tween/TweenShake.h"

#include <cmath>

#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(TweenShake, Tweener)

TweenShake* TweenShake::Begin(GameObject* object, const glm::vec3& amplitude, float duration,
                              float delay, bool ignoreTimeScale) {
    if (object == nullptr) {
        return nullptr;
    }
    const TweenShake* running = object->GetComponent<TweenShake>();
    // An enabled shake may have displaced the object, so its origin is reused as the rest point.
    // Taking the current position instead would let overlapping shakes shift the object for good.
    const bool keepOrigin = running != nullptr && running->enabled();
    const glm::vec3 rest = keepOrigin ? running->origin : object->transform()->localPosition();
    return Tweener::Begin<TweenShake>(object, duration, [&](TweenShake& t) {
        t.amplitude = amplitude;
        t.origin = rest;
        t.SetDelay(delay);
        t.SetIgnoreTimeScale(ignoreTimeScale);
    });
}

void TweenShake::OnUpdate(float factor, bool isFinished) {
    // Restores the exact rest position; beyond 1 the envelope would turn negative and the shake
    // would grow again.
    if (isFinished || factor >= 1.0f) {
        transform()->SetLocalPosition(origin);
        return;
    }
    // Three unrelated frequencies (cycles over the whole shake) so the axes do not move in
    // step; the envelope falls linearly to zero.
    const float phase = factor * 6.2831853f;
    const float envelope = 1.0f - factor;
    const glm::vec3 wave{std::sin(phase * 23.0f), std::sin(phase * 29.0f + 1.3f),
                         std::sin(phase * 31.0f + 2.6f)};
    // At factor 0.5 the offset is at most half the amplitude. The phase offsets mean that at
    // factor 0 x is at rest while y is already at sin(1.3), about 0.96 of its amplitude.
    transform()->SetLocalPosition(origin + amplitude * wave * envelope);
}

void TweenShake::ReadFields(const TemplateReader& reader) {
    Tweener::ReadFields(reader);
    amplitude = reader.GetVec3("amplitude", amplitude);
    origin = reader.GetVec3("origin", origin);
}

void TweenShake::WriteFields(TemplateWriter& writer) const {
    Tweener::WriteFields(writer);
    writer.SetVec3("amplitude", amplitude);
    writer.SetVec3("origin", origin);
}

}  // namespace engine
