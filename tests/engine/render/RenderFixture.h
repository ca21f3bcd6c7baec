#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/TestMeshes.h"

namespace enginetest {

using testsupport::CubeMesh;
using testsupport::QuadMesh;
/// A material of that shader and colour.
std::shared_ptr<engine::Material> MakeMaterial(const char* shader, glm::vec4 color = glm::vec4(1));

/// A runtime with one camera drawing into a 64 × 64 picture with a depth buffer.
class RenderTest : public EngineTest {
protected:
    RenderTest();

    /// An object at position with a mesh renderer.
    engine::GameObject* AddMesh(const char* name, std::shared_ptr<engine::Mesh> mesh,
                                std::shared_ptr<engine::Material> material, glm::vec3 position,
                                glm::vec3 euler = glm::vec3(0.0f));
    /// The camera's picture now.
    const engine::RenderTexture& Draw();

    engine::Camera* m_camera = nullptr;
    std::shared_ptr<engine::RenderTexture> m_picture;
};

}  // namespace enginetest
