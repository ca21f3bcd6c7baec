/*
 * Checks the import of glTF models, first by calling GltfImport::Import directly and then through
 * ReleasePacker::Pack. Both routes start from one tiny model built in memory, which a test may
 * alter as JSON before it is written below a temporary content folder. The good model is followed
 * asset by asset down to decoded vertices, bone weights and bind poses, the damaged ones by the
 * text of their error. The model's byte buffer and the accessors in its JSON describe one layout,
 * so a change to either needs the same change in the other.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Mesh.h"
#include "engine/resources/Template.h"

#include "app/pack/GltfImport.h"
#include "app/pack/ReleasePacker.h"
#include "startup/release/Base64.h"
#include "startup/release/BuildSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

namespace {

// Truncating lets a test write the same path again with other content, and binary mode keeps
// buffer bytes such as hero.bin unchanged. The stream is a temporary, so the file is flushed and
// closed before the next statement reads it.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
}

// Callers name T themselves, so that a plain 1 in the list is stored as four float bytes or two
// index bytes and not as an int. The bytes go in as the host holds them, while glTF buffers are
// little-endian, so the tests rely on a little-endian host.
template <typename T>
void Append(std::vector<uint8_t>& buffer, std::initializer_list<T> values) {
    for (T v : values) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
        buffer.insert(buffer.end(), bytes, bytes + sizeof v);
    }
}

// A skinned model as small as it gets: the skeleton Bip001 with "Bip001 Spine" one up, and a
// part "body", one triangle, its first corner on the root bone and the others on the spine.
Json SkinnedModel() {
    // The pieces are 36 + 12 + 48 + 8 + 128 = 232 bytes, the byteLength declared for the buffer
    // below. Each offset noted here reappears as the byteOffset of a buffer view.
    std::vector<uint8_t> buffer;
    Append<float>(buffer, {1, 0, 0, 0, 1, 0, 0, 0, 1});             // 0: positions, 36 bytes
    // Each vertex has four joint slots, of which the first holds its bone: 0 for the first corner,
    // 1 for the other two. The weights below put 1 in that slot and 0 in the rest, so a vertex
    // follows exactly one bone.
    Append<uint8_t>(buffer, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});  // 36: joints
    Append<float>(buffer, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});    // 48: weights
    // Three indices of two bytes end at 102. The fourth value fills up to 104, a multiple of four
    // as the floats after it need. The view covers just 6 bytes, so the filler is not part of the
    // triangle.
    Append<uint16_t>(buffer, {0, 1, 2, 0});                         // 96: indices (+ padding)
    // Matrices are stored column by column, so the translation sits in the last row of four as
    // written here. The second one moves by (0, -1, 0), which undoes the spine's own translation
    // of (0, 1, 0).
    Append<float>(buffer, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,  // 104: inverse binds
                           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    // The part is node 2, a scene root beside the skeleton and not a child of it. Accessor 4
    // counts two matrices because the skin lists two joints.
    Json model = Json::parse(R"({
      "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 2]}],
      "nodes": [
        {"name": "Bip001", "children": [1]},
        {"name": "Bip001 Spine", "translation": [0, 1, 0]},
        {"name": "body", "mesh": 0, "skin": 0}],
      "skins": [{"joints": [0, 1], "inverseBindMatrices": 4}],
      "meshes": [{"name": "body", "primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1,
                  "WEIGHTS_0": 2}, "indices": 3, "material": 0}]}],
      "materials": [{"name": "cloth", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
         "min": [0, 0, 0], "max": [1, 1, 1]},
        {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC4"},
        {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"},
        {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"},
        {"bufferView": 4, "componentType": 5126, "count": 2, "type": "MAT4"}],
      "bufferViews": [
        {"buffer": 0, "byteOffset": 0, "byteLength": 36},
        {"buffer": 0, "byteOffset": 36, "byteLength": 12},
        {"buffer": 0, "byteOffset": 48, "byteLength": 48},
        {"buffer": 0, "byteOffset": 96, "byteLength": 6},
        {"buffer": 0, "byteOffset": 104, "byteLength": 128}],
      "buffers": [{"byteLength": 232}]})");
    // An inline buffer keeps the model in a single file. The packer test cuts this text at its
    // first comma to get the same bytes back.
    model["buffers"][0]["uri"] = "data:application/octet-stream;base64," + Base64::Encode(buffer);
    return model;
}

class GltfImportTest : public ::testing::Test {
protected:
    // The folder is itself named like a bundle, so the same file serves a direct import and a pack
    // of the whole content folder.
    fs::path WriteModel(const Json& model, const std::string& name = "hero.gltf") {
        const fs::path file = m_dir.path() / "content/assets/models/hero.unity3d" / name;
        Write(file, model.dump());
        return file;
    }

    // For models that must import. A refusal is recorded with its reason but does not stop the
    // test, and the map then holds whatever the import had put out. Assets of equal name would
    // fall together here, the later one winning.
    std::map<std::string, std::vector<uint8_t>> Import(const Json& model) {
        GltfImport::Output out;
        std::string error;
        EXPECT_TRUE(GltfImport::Import(WriteModel(model), out, &error)) << error;
        std::map<std::string, std::vector<uint8_t>> assets;
        for (auto& asset : out.assets) {
            assets[asset.name] = std::move(asset.data);
        }
        return assets;
    }

    static std::string Text(const std::vector<uint8_t>& bytes) {
        return {bytes.begin(), bytes.end()};
    }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    testsupport::TempDir m_dir;
};

}  // namespace

TEST_F(GltfImportTest, ASkinnedModelBecomesASkeletonAndCombinableParts) {
    auto assets = Import(SkinnedModel());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : assets) {
        names.push_back(name);
    }
    // A look-up with assets[...] adds an empty entry when the name is absent, so the names are
    // gathered and compared before the first one.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("#root.json", "body.json", "body.mesh",
                                                       "body_bonenames.asset", "cloth.mat"));

    const auto skeleton = engine::Template::Parse(Text(assets["#root.json"]), "#root.json");
    ASSERT_NE(skeleton, nullptr);
    const auto& root = skeleton->roots()[0];
    EXPECT_EQ(root["name"], "#root");
    EXPECT_EQ(root["components"][0]["type"], "SkinnedMeshRenderer");
    ASSERT_EQ(root["children"].size(), 1u) << "the part is not in the skeleton";
    EXPECT_EQ(root["children"][0]["name"], "Bip001");
    EXPECT_EQ(root["children"][0]["children"][0]["name"], "Bip001 Spine");

    // The position in this list is the bone index used by the vertices: index 1 means "Bip001
    // Spine".
    EXPECT_EQ(Json::parse(Text(assets["body_bonenames.asset"]))["fields"]["content"],
              Json::array({"Bip001", "Bip001 Spine"}))
        << "the skin's joints in its order";
    const auto mesh = engine::Mesh::Decode(assets["body.mesh"], "body.mesh");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertexCount(), 3);
    EXPECT_EQ(mesh->vertices()[0], glm::vec3(-1, 0, 0)) << "mirrored in x";
    // The triangle faces (1, 1, 1) in the model, so (−1, 1, 1) once mirrored: its corners
    // must run so that their edges' cross product points that way (the engine's front).
    const auto corners = mesh->GetTriangles(0);
    ASSERT_EQ(corners.size(), 3u);
    const auto& v = mesh->vertices();
    const glm::vec3 a = v[static_cast<size_t>(corners[0])], b = v[static_cast<size_t>(corners[1])],
                    c = v[static_cast<size_t>(corners[2])];
    // With the corners left in the order 0, 1, 2 the mirrored edges are (1, 1, 0) and (1, 0, 1),
    // their cross product is (1, -1, -1) and the dot product is -3. Mirroring alone would
    // therefore turn the face inside out; the import has to swap two corners as well, which gives
    // +3.
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), glm::vec3(-1, 1, 1)), 0.0f)
        << "the mirrored face keeps its outside the front";
    EXPECT_EQ(mesh->boneWeights()[0].boneIndex[0], 0);
    EXPECT_EQ(mesh->boneWeights()[1].boneIndex[0], 1);
    ASSERT_EQ(mesh->bindposes().size(), 2u);
    // Column 3 of a glm matrix is its translation. It has no x part, so mirroring leaves it at (0,
    // -1, 0).
    EXPECT_EQ(glm::vec3(mesh->bindposes()[1][3]), glm::vec3(0, -1, 0));
    const auto part = Json::parse(Text(assets["body.json"]));
    EXPECT_EQ(part["components"][0]["fields"]["mesh"]["$asset"], "body.mesh");
    EXPECT_EQ(part["components"][0]["fields"]["materials"][0]["$asset"], "cloth.mat");
}

TEST_F(GltfImportTest, DamagedModelsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
        const char* reason;
    };
    // Each entry breaks one thing, so that its reason can only come from that. For the buffer
    // case, 1000 positions of 12 bytes would need 12000 bytes where the view has 36.
    const Case cases[] = {
        {"a joint past the skin",
         [](Json& m) {
             // The vertices still name joint 1 while the skin keeps only joint 0. The inverse
             // binds go too, since their two matrices would no longer match one joint and could be
             // refused first.
             m["skins"][0]["joints"] = {0};
             m["skins"][0].erase("inverseBindMatrices");
         },
         "names joint 1 of 1"},
        {"no Bip001", [](Json& m) { m["nodes"][0]["name"] = "Root"; }, "\"Bip001\""},
        {"a cycle", [](Json& m) { m["nodes"][1]["children"] = {0}; }, "cycle"},
        {"lines", [](Json& m) { m["meshes"][0]["primitives"][0]["mode"] = 1; },
         "only triangle lists"},
        {"past the buffer", [](Json& m) { m["accessors"][0]["count"] = 1000; },
         "reaches past its buffer"},
        {"a huge count", [](Json& m) { m["accessors"][2]["count"] = 4000000000; }, "elements"},
        {"counts differ", [](Json& m) { m["accessors"][1]["count"] = 2; }, "differ in count"},
        {"an index past the vertices",
         [](Json& m) {
             m["accessors"][3]["count"] = 3;
             // Positions, joints and weights shrink together, or the check for differing counts
             // would answer instead. With two vertices left, the triangle's index 2 is one past
             // the last.
             m["accessors"][0]["count"] = 2;
             m["accessors"][1]["count"] = 2;
             m["accessors"][2]["count"] = 2;
         },
         "outside the 2 vertices"},
        {"a missing mesh", [](Json& m) { m["nodes"][2]["mesh"] = 7; }, "does not exist"},
        {"two joints of one name", [](Json& m) { m["nodes"][1]["name"] = "Bip001"; },
         "two of its joints are named 'Bip001'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage works in place, so each case starts from a fresh model.
        Json model = SkinnedModel();
        c.damage(model);
        GltfImport::Output out;
        std::string error;
        const fs::path file = WriteModel(model);
        EXPECT_FALSE(GltfImport::Import(file, out, &error));
        EXPECT_THAT(error, HasSubstr(file.generic_string() + ": "));
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
    // Not glTF at all, and a buffer that is not beside the model (even when it can be read).
    GltfImport::Output out;
    std::string error;
    Write(m_dir.path() / "content/assets/models/hero.unity3d/broken.gltf", "{\"asset\": ");
    EXPECT_FALSE(GltfImport::Import(m_dir.path() / "content/assets/models/hero.unity3d/broken.gltf",
                                    out, &error));
    EXPECT_THAT(error, HasSubstr("broken.gltf: "));
    // The file exists and has the 232 bytes the model asks for, so neither a missing nor a short
    // buffer can explain the refusal, only its place one folder up.
    Write(m_dir.path() / "content/assets/models/secret.bin", std::string(232, '\0'));
    Json outside = SkinnedModel();
    outside["buffers"][0]["uri"] = "../secret.bin";
    EXPECT_FALSE(GltfImport::Import(WriteModel(outside), out, &error));
    EXPECT_THAT(error, HasSubstr("is not a file beside the model"));
}

TEST_F(GltfImportTest, ThePackerImportsModelsAndLeavesTheirFilesOut) {
    // The inline buffer is moved into a file beside the model, the other way a model can carry its
    // bytes.
    Json model = SkinnedModel();
    const std::string uri = model["buffers"][0]["uri"];
    const auto bin = Base64::Decode(uri.substr(uri.find(',') + 1), nullptr);
    ASSERT_TRUE(bin);
    model["buffers"][0]["uri"] = "hero.bin";
    WriteModel(model);
    Write(m_dir.path() / "content/assets/models/hero.unity3d/hero.bin",
          std::string(bin->begin(), bin->end()));
    Write(m_dir.path() / "content/release.json", R"({"resourceVersion": 1})");
    BuildSettings settings;
    ReleasePacker packer(settings);
    std::string error;
    const fs::path out = m_dir.path() / "release";
    ASSERT_TRUE(packer.Pack(m_dir.path() / "content", out, std::nullopt, &error)) << error;
    // The 1 in the path is the resourceVersion written to release.json above.
    auto bundle = engine::AssetBundle::LoadFromFile(
        (out / "server/veldor2020/1/Android/assets/models/hero.unity3d").string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Contains("#root"));
    EXPECT_TRUE(bundle->Contains("body_bonenames"));
    EXPECT_THAT(bundle->GetAllAssetNames(), ::testing::Not(::testing::Contains(HasSubstr("hero"))))
        << "the buffer is the model's, not an asset";

    // A part of the same name as another asset of the bundle is refused, naming both.
    Write(m_dir.path() / "content/assets/models/hero.unity3d/Body.json", R"({"name": "Body"})");
    EXPECT_FALSE(
        packer.Pack(m_dir.path() / "content", m_dir.path() / "again", std::nullopt, &error));
    EXPECT_THAT(error, HasSubstr("a second time"));
}
