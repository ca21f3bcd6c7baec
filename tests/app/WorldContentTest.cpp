/*
 * Packs world content and opens the resulting bundles with the engine's own types: a scene with
 * walkable geometry, an animator controller with its clip, and camera paths. The fixture writes a
 * small valid content folder in its constructor; a test changes files in it, packs, and checks
 * what the loaded asset does or what the refusal says. The navigation tests go as far as finding a
 * path or a point on the baked mesh, so they check the geometry and not only that an asset exists.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>

#include "engine/archive/AssetBundle.h"
#include "engine/camerapath/CameraPathPlayer.h"
#include "engine/loop/Runtime.h"
#include "engine/nav/NavMesh.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"

#include "app/pack/ReleasePacker.h"
#include "startup/release/Base64.h"
#include "startup/release/BuildSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
}

// A floor of 20 × 20 at height 0 with a block of 4 × 4, 2 high, in its middle. The object names
// are what the "areas" setting refers to. Vertex numbers start at 1 and run on across objects, so
// the block has 5 to 12. The floor's corners run 1 4 3 2 so that its edges' cross product points
// up.
const char* kFloorWithBlock = R"(o floor
v -10 0 -10
v 10 0 -10
v 10 0 10
v -10 0 10
f 1 4 3 2
o block
v -2 0 -2
v 2 0 -2
v 2 0 2
v -2 0 2
v -2 2 -2
v 2 2 -2
v 2 2 2
v -2 2 2
f 9 12 11 10
f 5 6 7 8
f 5 9 10 6
f 7 11 12 8
f 6 10 11 7
f 5 8 12 9
)";

// A glTF quad, 20 × 20, its buffer inline, its node moved 5 up.
std::string GltfFloor() {
    const float positions[] = {-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10};
    // The triangles run 0 3 2 and 0 2 1, so both face up like the floor of the OBJ text.
    const uint16_t indices[] = {0, 3, 2, 0, 2, 1};
    // Four corners of 12 bytes and six indices of 2 make 48 + 12 = 60 bytes, the numbers repeated
    // in the buffer views and the buffer below.
    std::vector<uint8_t> buffer(sizeof positions + sizeof indices);
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + sizeof positions, indices, sizeof indices);
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "ground", "mesh": 0, "translation": [0, 5, 0]}],
      "meshes": [{"name": "ground", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-10, 0, -10], "max": [10, 0, 10]},
        {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
      "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" +
           Base64::Encode(buffer) + R"("}]})";
}

class WorldContentTest : public ::testing::Test {
protected:
    // m_content is set in the body before WriteContent, which builds every path from it.
    WorldContentTest() : m_packer(m_settings) {
        m_content = m_dir.path() / "content";
        WriteContent();
    }

    // Clears the folder first, so files that a case added or removed are undone. The result is
    // valid content, which the refusal test relies on to start each case afresh.
    void WriteContent() {
        fs::remove_all(m_content);
        WriteText(m_content / "release.json", R"({"resourceVersion": 1})");
        WriteText(m_content / "assets/scenes/world.unity3d/world.scene",
                  R"({"objects": [{"name": "Floor"}]})");
        WriteText(m_content / "assets/scenes/world.unity3d/world.walkable.obj", kFloorWithBlock);
        // Area 1 cannot be walked on: a refusal case below gives it to both objects and is told
        // that nothing is walkable. Here it takes away only the block.
        WriteText(m_content / "assets/scenes/world.unity3d/world.navbake.json",
                  R"({"cellSize": 0.2, "areas": {"block": 1}})");
        // The state's clip is named by file, and idle.anim has to lie beside the controller or the
        // pack is refused.
        WriteText(
            m_content / "assets/models/hero.unity3d/hero.controller",
            R"({"layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "idle.anim"}]}]})");
        WriteText(m_content / "assets/models/hero.unity3d/idle.anim",
                  R"({"length": 1, "loop": true})");
    }

    // Packs the whole content on each call, always to the same output, so a second call replaces
    // the release of the first. A bundle that cannot be opened comes back as null, which the
    // callers check.
    std::unique_ptr<engine::AssetBundle> PackAndOpen(const std::string& bundle) {
        std::string error;
        const fs::path out = m_dir.path() / "release";
        EXPECT_TRUE(m_packer.Pack(m_content, out, std::nullopt, &error)) << error;
        return engine::AssetBundle::LoadFromFile(
            (out / "server/veldor2020/1/Android" / bundle).string());
    }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    testsupport::TempDir m_dir;
    BuildSettings m_settings;
    ReleasePacker m_packer;
    fs::path m_content;
};

TEST_F(WorldContentTest, ASceneWithWalkableGeometryGetsItsBakedMeshAndASurface) {
    auto bundle = PackAndOpen("assets/scenes/world.unity3d");
    ASSERT_NE(bundle, nullptr);
    std::vector<std::string> names;
    for (const auto& asset : bundle->assets()) {
        names.push_back(asset.name);
    }
    // The geometry and the bake settings are used up by the pack: only the scene and the baked
    // mesh may remain.
    EXPECT_THAT(names, testing::UnorderedElementsAre("world.scene", "world.navmesh"));
    auto mesh = bundle->LoadAsset<engine::NavMeshData>("world.navmesh", engine::AssetType::NavMesh);
    ASSERT_NE(mesh, nullptr);
    engine::NavMesh::AddNavMeshData(mesh);
    engine::NavMeshPath path;
    ASSERT_TRUE(engine::NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, -1, path));
    // A free line from x = -6 to x = 6 would have two corners, its start and its end. The block
    // lies across it from -2 to 2, so at least one more is needed to get past.
    EXPECT_GE(path.corners().size(), 3u);  // round the block
    const auto bytes = bundle->ReadAssetBytes("world.scene").value_or(std::vector<uint8_t>{});
    const std::string scene(bytes.begin(), bytes.end());
    // The match includes the space after the colon, so it also depends on how the packer lays out
    // the scene's JSON.
    EXPECT_THAT(scene, testing::HasSubstr(R"("navMeshData": "world.navmesh")"));
    // The model's controller was checked against its clips and goes in as it is.
    auto models = PackAndOpen("assets/models/hero.unity3d");
    ASSERT_NE(models, nullptr);
    EXPECT_NE(models->LoadAsset("hero.controller", engine::AssetType::AnimatorController), nullptr);
}

TEST_F(WorldContentTest, GltfGeometryBakesWithItsNodeTransform) {
    // The glTF file takes the place of the OBJ file. The bake settings stay and still name
    // "block", which this model lacks, so an area for an absent object must be accepted.
    fs::remove(m_content / "assets/scenes/world.unity3d/world.walkable.obj");
    WriteText(m_content / "assets/scenes/world.unity3d/world.walkable.gltf", GltfFloor());
    auto bundle = PackAndOpen("assets/scenes/world.unity3d");
    ASSERT_NE(bundle, nullptr);
    auto mesh = bundle->LoadAsset<engine::NavMeshData>("world.navmesh", engine::AssetType::NavMesh);
    ASSERT_NE(mesh, nullptr);
    engine::NavMesh::AddNavMeshData(mesh);
    engine::NavMeshHit hit;
    // The search reaches only 0.5 from height 5. Had the bake ignored the node's translation, the
    // floor would lie at height 0, five units away, and nothing would be found.
    ASSERT_TRUE(engine::NavMesh::SamplePosition({0, 5, 0}, hit, 0.5f, -1));
    EXPECT_NEAR(hit.position.y, 5.0f, 0.25f);
}

TEST_F(WorldContentTest, ACameraPathBecomesATemplateThatPlaysIt) {
    WriteText(m_content / "assets/camera/camera.unity3d/Intro.campath", R"({"realTime": true,
        "points": [{"time": 0, "position": [0, 5, -5], "lookAt": [0, 0, 0]},
                   {"time": 2, "position": [5, 5, 0], "lookAt": [0, 0, 0]}]})");
    auto bundle = PackAndOpen("assets/camera/camera.unity3d");
    ASSERT_NE(bundle, nullptr);
    auto source = bundle->LoadAsset<engine::TemplateAsset>("Intro", engine::AssetType::Template);
    ASSERT_NE(source, nullptr);
    // The template is brought to life as an object, since the path has to arrive in a working
    // CameraPathPlayer on its root and not just in the template's text.
    engine::GameObject* go = engine::Instantiate(*source->tree());
    ASSERT_NE(go, nullptr);
    auto* player = go->GetComponent<engine::CameraPathPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->path().points().size(), 2u);
    // The duration is the time of the last point.
    EXPECT_FLOAT_EQ(player->path().duration(), 2.0f);
    EXPECT_TRUE(player->path().realTime());
}

TEST_F(WorldContentTest, BadWorldContentIsRefusedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* error;
    };
    // Most cases write through this captured path; those outside the scene's folder use the
    // content folder they are handed.
    const fs::path scenes = m_content / "assets/scenes/world.unity3d";
    // Setting names are matched with their case, so "cellsize" is unknown although "cellSize" is
    // valid.
    const Case cases[] = {
        {"geometry without a scene", [&](const fs::path&) { fs::remove(scenes / "world.scene"); },
         "without its scene"},
        {"unknown bake setting",
         [&](const fs::path&) { WriteText(scenes / "world.navbake.json", R"({"cellsize": 1})"); },
         "unknown bake setting"},
        {"area out of range",
         [&](const fs::path&) {
             WriteText(scenes / "world.navbake.json", R"({"areas": {"block": 40}})");
         },
         "0 to 15"},
        {"nothing walkable",
         [&](const fs::path&) {
             WriteText(scenes / "world.navbake.json", R"({"areas": {"floor": 1, "block": 1}})");
         },
         "nothing is walkable"},
        {"unreadable geometry",
         [&](const fs::path&) { WriteText(scenes / "world.walkable.obj", "f 1 2 3\n"); },
         "world.walkable.obj"},
        {"a clip that is missing",
         [&](const fs::path& c) { fs::remove(c / "assets/models/hero.unity3d/idle.anim"); },
         "no clip \"idle.anim\""},
        {"a damaged navigation mesh",
         [&](const fs::path& c) {
             WriteText(c / "assets/maps/old.unity3d/old.navmesh", "VLDNAVM");
         },
         "not a navigation mesh"},
        {"a camera path going back in time",
         [&](const fs::path& c) {
             // Points are counted from 0 in the message, so "point 1" is the second one, whose
             // time 0 follows the first one's 1.
             WriteText(c / "assets/camera/camera.unity3d/back.campath",
                       R"({"points": [{"time": 1, "position": [0, 0, 0], "rotation": [0, 0, 0]},
                                  {"time": 0, "position": [0, 0, 1], "rotation": [0, 0, 0]}]})");
         },
         "back.campath: point 1: time 0 does not come after 1"},
    };
    for (const Case& c : cases) {
        // Some cases add folders of their own, such as assets/maps/old.unity3d, and these would
        // still be refused in the next round if the content were not written anew.
        WriteContent();
        c.spoil(m_content);
        std::string error;
        EXPECT_FALSE(m_packer.Pack(m_content, m_dir.path() / "out", std::nullopt, &error))
            << c.what;
        EXPECT_THAT(error, testing::HasSubstr(c.error)) << c.what;
    }
}

}  // namespace
