// A 1280 × 720 snapshot of a lit scene of 100,000 triangles under a full UI screen (panels
// and texts), drawn by the software renderer and encoded as PNG, against filling the same
// picture with one colour and encoding that. The snapshot's "fps" counter is the figure a
// tester sees: how many such pictures a headless client makes per second.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

// Both benchmarks use this size, so their PNG encoders get the same 921,600 pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// 224 × 224 quads: 100,352 triangles.
constexpr int kGrid = 224;

// Builds a wavy sheet of 225 × 225 vertices, 20 units wide and centred on the origin, with heights
// within 0.3 of zero.
std::shared_ptr<engine::Mesh> Terrain() {
    auto mesh = std::make_shared<engine::Mesh>("terrain");
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv;
    for (int z = 0; z <= kGrid; ++z) {
        for (int x = 0; x <= kGrid; ++x) {
            const float fx = static_cast<float>(x) / kGrid, fz = static_cast<float>(z) / kGrid;
            const float h = 0.3f * std::sin(fx * 18.0f) * std::cos(fz * 14.0f);
            positions.push_back({fx * 20.0f - 10.0f, h, fz * 20.0f - 10.0f});
            // The tilt follows the height so that the lighting varies over the sheet. The y part
            // of 1 keeps the vector from having zero length before it is normalised.
            normals.push_back(glm::normalize(glm::vec3(-h, 1.0f, h * 0.5f)));
            uv.push_back({fx, fz});
        }
    }
    std::vector<int> triangles;
    const int row = kGrid + 1;
    for (int z = 0; z < kGrid; ++z) {
        for (int x = 0; x < kGrid; ++x) {
            // Corner indices of one quad in row-major order. At x = 0, z = 1 they are a = 225, b =
            // 226, c = 450 and d = 451.
            const int a = z * row + x, b = a + 1, c = a + row, d = c + 1;
            triangles.insert(triangles.end(), {a, c, d, d, b, a});
        }
    }
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(triangles), 0);
    return mesh;
}

// Places a rectangle by its (0, 0) corner. Both anchors coincide, so the size delta is the full
// size and does not depend on the parent's, and with the pivot at zero the position is the offset
// between the two corners.
engine::RectTransform* Rect(const std::string& name, engine::RectTransform* parent, glm::vec2 at,
                            glm::vec2 size) {
    engine::RectTransform* rt = engine::RectTransform::Create(name, parent);
    rt->SetAnchors({0, 0}, {0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(at);
    return rt;
}

/// A window of 48 buttons with labels over the whole screen, as a bag or shop screen has.
void FullScreenUi() {
    engine::GameObject* go = engine::GameObject::Create("Canvas");
    go->SetLayer(5);
    auto* root = go->AddComponent<engine::RectTransform>();
    go->AddComponent<engine::Canvas>();
    engine::RectTransform* panel = Rect("Panel", root, {40, 40}, {1200, 640});
    panel->gameObject()->AddComponent<engine::Image>()->SetColor({0.15f, 0.18f, 0.3f, 0.85f});
    for (int i = 0; i < 48; ++i) {
        // Eight columns and six rows. The last button, i = 47, starts at (1075, 560) and ends at
        // (1205, 640), still inside the panel, which ends at (1240, 680).
        const glm::vec2 at{60.0f + static_cast<float>(i % 8) * 145.0f,
                           60.0f + static_cast<float>(i / 8) * 100.0f};
        // The parent is the canvas root and not the panel, so the offsets count from the same
        // corner as the panel's own.
        engine::RectTransform* button = Rect(fmt::format("Button{}", i), root, at, {130, 80});
        button->gameObject()->AddComponent<engine::Image>()->SetColor({0.3f, 0.4f, 0.6f, 1.0f});
        engine::RectTransform* label = Rect("Label", button, {0, 0}, {130, 80});
        auto* text = label->gameObject()->AddComponent<engine::Text>();
        text->SetFontSize(22);
        text->SetText(fmt::format("物品 Item {}", i + 1));
    }
}

// A lit ground under the full-screen UI. The flag stays false when the constructor gives up early,
// so a caller must check it before drawing.
struct Scene {
    engine::Runtime runtime;
    bool ready = false;

    Scene() {
        engine::Log::SetConsoleEnabled(false);
        engine::Screen::SetResolution(kWidth, kHeight);
        std::string error;
        // The labels mix Chinese and Latin text, so without a suitable font nothing is built and
        // the benchmark is skipped rather than timed on an incomplete picture.
        if (!engine::Font::UseSystemFont(&error)) {
            return;
        }
        engine::GameObject* cameraObject = engine::GameObject::Create("Camera");
        auto* camera = cameraObject->AddComponent<engine::Camera>();
        camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
        camera->SetFieldOfView(60.0f);
        cameraObject->transform()->SetPosition({0, 6, -12});
        cameraObject->transform()->SetEulerAngles({28, 0, 0});
        engine::GameObject* lightObject = engine::GameObject::Create("Sun");
        lightObject->AddComponent<engine::Light>();
        lightObject->transform()->SetEulerAngles({50, 150, 0});
        engine::GameObject* ground = engine::GameObject::Create("Ground");
        ground->AddComponent<engine::MeshFilter>()->SetSharedMesh(Terrain());
        auto material = std::make_shared<engine::Material>("Lit", engine::Shader::Find("Lit"));
        material->SetColor({0.5f, 0.7f, 0.4f, 1.0f});
        ground->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
        FullScreenUi();
        // No frame is ticked in this benchmark, so the canvases are brought up to date by hand
        // before the first picture.
        engine::Canvas::ForceUpdateCanvases();
        ready = true;
    }
};

void FillAndEncode(benchmark::State& state) {
    engine::Runtime runtime;
    engine::RenderTexture picture(kWidth, kHeight);
    for (auto _ : state) {
        std::vector<uint8_t>& texels = picture.EditableTexels();
        // Writes one opaque colour, four bytes per pixel. The i + 3 bound keeps the last write
        // inside the buffer, and an empty buffer is left alone.
        for (size_t i = 0; i + 3 < texels.size(); i += 4) {
            texels[i] = 40;
            texels[i + 1] = 60;
            texels[i + 2] = 90;
            texels[i + 3] = 255;
        }
        // Without this the compiler could drop an encoding whose result nobody reads.
        benchmark::DoNotOptimize(engine::PngFile::Encode(picture));
    }
    // A rate counter is divided by the measured time: 50 pictures in 2 seconds show as 25.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void SnapshotScene(benchmark::State& state) {
    Scene scene;
    // The check comes before the timing loop, and the return is needed because SkipWithError does
    // not leave the function itself.
    if (!scene.ready) {
        state.SkipWithError("no font that covers Chinese");
        return;
    }
    for (auto _ : state) {
        const auto screen = engine::SceneRenderer::ScreenTexture();
        // Drawing and encoding are timed together, since a finished snapshot needs both.
        engine::SceneRenderer::RenderScreen(*screen);
        benchmark::DoNotOptimize(engine::PngFile::Encode(*screen));
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FillAndEncode)->Name("Snapshot720p.base_fill_and_encode")->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotScene)
    ->Name("Snapshot720p.scene_100k_triangles_and_ui")
    ->Unit(benchmark::kMillisecond);
