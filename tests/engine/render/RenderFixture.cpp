/*
 * Sets up a scene with one camera, lets a test fill it with meshes, and renders on request.
 * Objects stay in the scene once added, so a test adds everything first and then draws.
 */
#include "tests/engine/render/RenderFixture.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"

using namespace engine;

namespace enginetest {

std::shared_ptr<Material> MakeMaterial(const char* shader, glm::vec4 color) {
    auto material = std::make_shared<Material>(shader, Shader::Find(shader));
    material->SetColor(color);
    return material;
}

RenderTest::RenderTest() {
    GameObject* go = GameObject::Create("Camera");
    m_camera = go->AddComponent<Camera>();
    m_camera->SetClearFlags(CameraClearFlags::SolidColor);
    m_camera->SetBackgroundColor({0.1f, 0.1f, 0.1f, 1.0f});
    m_camera->SetFieldOfView(60.0f);
    m_picture = std::make_shared<RenderTexture>(64, 64, 24);
    m_camera->SetTargetTexture(m_picture);
    // The view runs along +z. At distance 3 a 60 degree view is 2 * 3 * tan(30) = 3.46 units high,
    // so one unit at z = 0 covers about 18.5 of the 64 pixels.
    go->transform()->SetPosition({0, 0, -3});
}

GameObject* RenderTest::AddMesh(const char* name, std::shared_ptr<Mesh> mesh,
                                std::shared_ptr<Material> material, glm::vec3 position,
                                glm::vec3 euler) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
    go->transform()->SetPosition(position);
    go->transform()->SetEulerAngles(euler);
    return go;
}

// Each call renders into the same texture, so a reference from an earlier call shows the newer
// picture.
const RenderTexture& RenderTest::Draw() {
    m_camera->Render();
    return *m_picture;
}

}  // namespace enginetest
