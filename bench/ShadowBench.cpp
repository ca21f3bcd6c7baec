// The shadow pass's drawing of its map (fit, globals and the packed-depth pass of the
// casting layers) against the renderer's plain depth-only pass of the same scene through
// the same camera into the same map: the pass should cost little more than the depth it draws.

#include <memory>

#include <benchmark/benchmark.h>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include "render/Layer.h"
#include "render/WPShadow.h"

namespace {

// A bumpy square: rows × rows quads in the xz plane, so the pass rasterises many triangles.
std::shared_ptr<engine::Mesh> Terrain(int rows) {
    auto mesh = std::make_shared<engine::Mesh>("terrain");
    std::vector<glm::vec3> positions, normals;
    std::vector<int> triangles;
    for (int z = 0; z <= rows; ++z) {
        for (int x = 0; x <= rows; ++x) {
            // Subtracting 0.5 centres the square on its own origin. The heights below run from 0
            // to 0.2: x = 2, z = 1 gives 17 % 5 = 2, so 0.1.
            const float fx = static_cast<float>(x) / static_cast<float>(rows) - 0.5f;
            const float fz = static_cast<float>(z) / static_cast<float>(rows) - 0.5f;
            positions.push_back({fx, 0.05f * static_cast<float>((x * 7 + z * 3) % 5), fz});
            normals.push_back({0, 1, 0});
        }
    }
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < rows; ++x) {
            // A row holds rows + 1 vertices, one more than its quads. With 16 rows the quad at x =
            // 0, z = 1 has a = 17, b = 18, c = 34 and d = 35.
            const int a = z * (rows + 1) + x, b = a + 1, c = a + rows + 1, d = c + 1;
            // Both windings of each quad are listed, so it has a front face from either side: 16 ×
            // 16 × 4 = 1,024 triangles at 16 rows.
            triangles.insert(triangles.end(), {a, c, d, d, b, a, a, d, c, d, a, b});
        }
    }
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetTriangles(triangles, 0);
    return mesh;
}

// The runtime is a member so that it is up before the constructor body creates any object. The
// shadow pointer is borrowed from the Sun object.
struct Scene {
    engine::Runtime runtime;
    WPShadow* shadow = nullptr;

    Scene() {
        engine::Log::SetConsoleEnabled(false);
        engine::GameObject* eye = engine::GameObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        eye->AddComponent<engine::Camera>();
        eye->transform()->SetPosition({0, 6, -8});
        eye->transform()->LookAt({0, 0, 0});
        auto material =
            std::make_shared<engine::Material>("grey", engine::Shader::Find("Standard"));
        const auto mesh = Terrain(16);
        for (int i = 0; i < 36; ++i) {
            engine::GameObject* go = engine::GameObject::Create("caster");
            go->SetLayer(Layer::sUnit);
            go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
            go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
            // Six by six casters, 1.5 apart so the unit squares do not overlap: i = 0 stands at x
            // = z = -4, i = 35 at 3.5.
            go->transform()->SetPosition({static_cast<float>(i % 6) * 1.5f - 4.0f, 1.0f,
                                          static_cast<float>(i / 6) * 1.5f - 4.0f});
        }
        engine::GameObject* sun = engine::GameObject::Create("Sun");
        sun->AddComponent<engine::Light>();
        sun->transform()->SetEulerAngles({50, 150, 0});
        shadow = sun->AddComponent<WPShadow>();
        shadow->shadowMapShader = engine::Shader::Find("Hidden/WPShadowMap");
        WPShadowSetting s = WPShadowSetting::DefaultHigh();
        s.resolution = 2;
        shadow->androidSetting = {s, s, s};
        runtime.Tick();
        // One refresh is done outside the timed loops. The depth pass needs it too, since it draws
        // with the shadow camera as this call leaves it.
        shadow->Refresh(true);
    }
};

void ShadowPass(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.shadow->Refresh(true);
    }
}

void DepthPass(benchmark::State& state) {
    Scene scene;
    // Camera and shader are fetched once, so the loop times nothing but the drawing.
    engine::Camera* camera = scene.shadow->shadowCamera();
    const auto depth = engine::Shader::Find("Hidden/Depth");
    for (auto _ : state) {
        camera->RenderWithShader(depth, "RenderType");
    }
}

}  // namespace

BENCHMARK(DepthPass)->Name("ShadowMap.base_depth_pass")->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowPass)->Name("ShadowMap.shadow_pass")->Unit(benchmark::kMillisecond);
