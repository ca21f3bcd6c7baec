/*
 * Registers the render layer's component types with ComponentRegistry, one Add call for each, and
 * keeps no state of its own. Renderer goes in ahead of the mesh and line renderers that build on
 * it.
 */
#include "engine/render/RenderModule.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessing.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {

void RenderModule::Install() {
    ComponentRegistry::Add<Camera>();
    ComponentRegistry::Add<Renderer>();
    ComponentRegistry::Add<MeshFilter>();
    ComponentRegistry::Add<MeshRenderer>();
    ComponentRegistry::Add<SkinnedMeshRenderer>();
    ComponentRegistry::Add<Light>();
    ComponentRegistry::Add<LineRenderer>();
    ComponentRegistry::Add<PostProcessingBehaviour>();
}

}  // namespace engine
