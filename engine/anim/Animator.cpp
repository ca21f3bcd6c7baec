#include "engine/anim/Animator.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Animator, Behaviour)

}  // namespace engine
