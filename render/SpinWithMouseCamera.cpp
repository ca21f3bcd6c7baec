/*
 * Turns sideways drags into camera yaw through one callback kept in the current StateStore, which
 * the instances share. SetYawTurner replaces the callback, and installing an empty one switches
 * the turning off.
 */
#include "render/SpinWithMouseCamera.h"

#include "engine/core/StateStore.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SpinWithMouseCamera, engine::Behaviour)

namespace {

struct SpinState {
    SpinWithMouseCamera::YawTurner turner;
};

}  // namespace

void SpinWithMouseCamera::SetYawTurner(YawTurner turner) {
    engine::StateStore::Current().Get<SpinState>().turner = std::move(turner);
}

void SpinWithMouseCamera::OnDrag(engine::PointerEventData& eventData) {
    const YawTurner& turner = engine::StateStore::Current().Get<SpinState>().turner;
    if (turner) {
        // At speed 2, a drag of 30 pixels turns by 30 degrees; the turner's result is ignored.
        turner(speed * 0.5f * eventData.delta.x);
    }
}

void SpinWithMouseCamera::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    speed = reader.GetFloat("speed", speed);
}

void SpinWithMouseCamera::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetFloat("speed", speed);
}
