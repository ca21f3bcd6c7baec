#include "engine/core/StateStore.h"
#include "engine/input/Input.h"

namespace engine {
namespace {

// Each client reads its own device.
struct AccelerationState {
    glm::vec3 value{0.0f};
};

}  // namespace

glm::vec3 Input::acceleration() {
    return StateStore::Current().Get<AccelerationState>().value;
}

void Input::SetAcceleration(glm::vec3 value) {
    StateStore::Current().Get<AccelerationState>().value = value;
}

}  // namespace engine
