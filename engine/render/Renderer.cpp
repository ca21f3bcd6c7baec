#include "engine/render/Renderer.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Renderer, Component)

}  // namespace engine
