/*
 * Tests the mesh container: its binary form, the checks on triangles, computed normals, and the
 * joining of several meshes into one. A quad that fills every attribute is the common input; it is
 * encoded and decoded, damaged byte by byte, and combined with a smaller mesh. Decode returns null
 * and a reason for damaged bytes, while SetTriangles answers false. Vertices have to be set before
 * triangles, because indices are checked against the vertex count at that moment.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gmock/gmock.h>

#include "engine/render/Mesh.h"

using namespace engine;
using ::testing::HasSubstr;

namespace {

// A quad in two sub-meshes with every attribute and two bones.
std::shared_ptr<Mesh> FullQuad(std::string name = "quad") {
    // The order matters. Setting vertices of another count drops the attributes, so they come
    // first, and sub-mesh 1 must exist before SetTriangles can fill it, hence SetSubMeshCount(2)
    // ahead of both calls.
    auto mesh = std::make_shared<Mesh>(std::move(name));
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Colours are stored as one byte a channel, so only values that a byte holds exactly, such as
    // 0 and 1, compare equal after decoding.
    mesh->SetColors({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}});
    BoneWeight a, b;
    a.boneIndex = {0, 1, 0, 0};
    a.weight = {0.25f, 0.75f, 0, 0};
    b.boneIndex = {1, 0, 0, 0};
    b.weight = {1, 0, 0, 0};
    mesh->SetBoneWeights({a, b, a, b});
    mesh->SetBindposes({glm::mat4(1.0f), glm::mat4(2.0f)});
    mesh->SetSubMeshCount(2);
    EXPECT_TRUE(mesh->SetTriangles({0, 1, 2}, 0));
    EXPECT_TRUE(mesh->SetTriangles({2, 3, 0}, 1));
    return mesh;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    std::memcpy(&bytes[at], &v, 4);  // the build machines are little-endian
}
void PutF32(std::vector<uint8_t>& bytes, size_t at, float f) {
    std::memcpy(&bytes[at], &f, 4);
}

}  // namespace

TEST(Mesh, EncodeDecodeKeepsEverything) {
    const auto mesh = FullQuad();
    std::string error;
    const auto back = Mesh::Decode(mesh->Encode(), "quad", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->vertices(), mesh->vertices());
    EXPECT_EQ(back->normals(), mesh->normals());
    EXPECT_EQ(back->uv(), mesh->uv());
    EXPECT_EQ(back->colors(), mesh->colors());  // 0 and 1 survive the bytes exactly
    EXPECT_EQ(back->boneWeights(), mesh->boneWeights());
    EXPECT_EQ(back->bindposes(), mesh->bindposes());
    ASSERT_EQ(back->subMeshCount(), 2);
    EXPECT_EQ(back->GetTriangles(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(back->GetTriangles(1), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(back->bounds(), Bounds::FromMinMax({0, 0, 0}, {1, 1, 0}));
    // Encoding the decoded mesh must give the same bytes, which also catches a difference that the
    // getters above do not show.
    EXPECT_EQ(back->Encode(), mesh->Encode());

    // A mesh with one vertex and no triangles is still a valid asset. Attributes that were never
    // set come back empty, not filled with defaults.
    Mesh bare("bare");
    bare.SetVertices({{1, 2, 3}});
    const auto bareBack = Mesh::Decode(bare.Encode(), "bare");
    ASSERT_NE(bareBack, nullptr);
    EXPECT_TRUE(bareBack->normals().empty());
    EXPECT_TRUE(bareBack->boneWeights().empty());
}

TEST(Mesh, DamagedAssetsAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = FullQuad()->Encode();
    // Offsets: header 32, index counts 8, positions 48, normals 48, uv 32, colours 16, bone
    // weights 96, bind poses 128, indices 24.
    constexpr size_t kPositions = 40, kWeights = 40 + 48 + 48 + 32 + 16,
                     kIndices = kWeights + 96 + 128;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    // The header words used here are version at 8, flags at 12, vertex count at 16, sub-mesh count
    // at 20, bind pose count at 24 and a reserved word at 28; the index counts start at 32. A bone
    // weight takes 24 bytes, four 2-byte indices and then four floats, so kWeights + 2 is the
    // second bone and kWeights + 8 the first weight. Values are picked to pass the earlier checks:
    // 3000 indices are whole triangles, so only the total size can refuse them.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a mesh asset"},
        {"signature", [](auto& b) { b[3] = 'X'; }, "not a mesh asset"},
        {"header cut", [](auto& b) { b.resize(20); }, "header is cut short"},
        {"version", [](auto& b) { PutU32(b, 8, 2); }, "version 2 is not 1"},
        {"attribute flag", [](auto& b) { PutU32(b, 12, 0x1F); }, "unknown attribute flags"},
        {"reserved", [](auto& b) { PutU32(b, 28, 1); }, "reserved"},
        {"no sub-mesh", [](auto& b) { PutU32(b, 20, 0); }, "out of range"},
        {"huge vertex count", [](auto& b) { PutU32(b, 16, 0xFFFFFFFF); }, "out of range"},
        {"huge bind pose count", [](auto& b) { PutU32(b, 24, 70000); }, "out of range"},
        {"huge sub-mesh count", [](auto& b) { PutU32(b, 20, 5000); }, "out of range"},
        {"sub-mesh table cut", [](auto& b) { PutU32(b, 20, 1000); }, "sub-mesh table is cut short"},
        {"partial triangle", [](auto& b) { PutU32(b, 32, 4); }, "not whole triangles"},
        {"truncated", [](auto& b) { b.pop_back(); }, "where the header makes"},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, "where the header makes"},
        {"index count claims more", [](auto& b) { PutU32(b, 32, 3000); }, "where the header makes"},
        {"NaN position",
         [](auto& b) { PutF32(b, kPositions, std::numeric_limits<float>::quiet_NaN()); },
         "not a finite number"},
        {"infinite bind pose",
         [](auto& b) { PutF32(b, kWeights + 96, std::numeric_limits<float>::infinity()); },
         "bind pose is not a finite number"},
        {"negative weight", [](auto& b) { PutF32(b, kWeights + 8, -0.5f); }, "outside 0 to 1"},
        {"bone past the bind poses", [](auto& b) { b[kWeights + 2] = 9; }, "names bone 9 of 2"},
        {"index past the vertices", [](auto& b) { PutU32(b, kIndices + 4, 4); },
         "index 4 is outside the 4 vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // The old text must be replaced and not added to, or the prefix check below would fail.
        std::string error = "untouched";
        EXPECT_EQ(Mesh::Decode(bytes, "hero", &error), nullptr);
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_THAT(error, ::testing::StartsWith("mesh 'hero': "));
    }
}

TEST(Mesh, TrianglesAreCheckedAndNormalsFaceTheViewerOfClockwiseCorners) {
    Mesh mesh("tri");
    mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    // Refused in turn: two indices are no whole triangle, index 3 is past the last vertex 2, and a
    // new mesh has sub-mesh 0 but no sub-mesh 1.
    EXPECT_FALSE(mesh.SetTriangles({0, 1}, 0));
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 3}, 0));
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 2}, 1));
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}, 0));
    // The edges from corner 0 are (0, 1, 0) and (1, 0, 0); their cross product in that order is
    // (0, 0, -1).
    mesh.RecalculateNormals();
    // Seen from a camera at -z looking along +z the corners run clockwise: the face looks
    // back at it.
    EXPECT_EQ(mesh.normals()[0], glm::vec3(0, 0, -1));
    mesh.SetVertices({{0, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(mesh.normals().empty()) << "attributes of another length go";
}

TEST(Mesh, CombiningKeepsEachPartsVerticesBonesAndBindPoses) {
    const auto quad = FullQuad("body");
    auto head = std::make_shared<Mesh>("head");
    head->SetVertices({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}});
    head->SetTriangles({0, 2, 1}, 0);
    BoneWeight w;
    w.boneIndex = {0, 0, 0, 0};
    w.weight = {1, 0, 0, 0};
    head->SetBoneWeights({w, w, w});
    head->SetBindposes({glm::mat4(3.0f)});

    Mesh combined("dynamic_combine");
    const CombineInstance parts[] = {{quad, 0}, {quad, 1}, {head, 0}, {quad, 0}};
    // The first flag keeps one sub-mesh per part and the second leaves the transforms out. Vertex
    // copies start at 0, 4 and 7, so the head's {0, 2, 1} becomes {4, 6, 5}. Bind poses start at
    // 0, 2 and 3.
    combined.CombineMeshes(parts, false, false);
    // The quad's two sub-meshes share one copy; the head and the quad again get their own.
    ASSERT_EQ(combined.vertexCount(), 4 + 3 + 4);
    ASSERT_EQ(combined.subMeshCount(), 4);
    EXPECT_EQ(combined.GetTriangles(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(combined.GetTriangles(1), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(combined.GetTriangles(2), (std::vector<int>{4, 6, 5}));
    EXPECT_EQ(combined.GetTriangles(3), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(combined.bindposes(),
              (std::vector<glm::mat4>{glm::mat4(1), glm::mat4(2), glm::mat4(3), glm::mat4(1),
                                      glm::mat4(2)}));
    // Bone indices move with their copy's bind poses.
    EXPECT_EQ(combined.boneWeights()[0].boneIndex, (std::array<int, 4>{0, 1, 0, 0}));
    EXPECT_EQ(combined.boneWeights()[4].boneIndex[0], 2);
    // Unused slots move too: {0, 1, 0, 0} plus 3 gives {3, 4, 3, 3}.
    EXPECT_EQ(combined.boneWeights()[7].boneIndex, (std::array<int, 4>{3, 4, 3, 3}));
    // The head had no normals, uv or colours: the defaults fill in.
    EXPECT_EQ(combined.normals()[5], glm::vec3(0, 1, 0));
    EXPECT_EQ(combined.uv()[5], glm::vec2(0, 0));
    EXPECT_EQ(combined.colors()[5], glm::vec4(1));
    EXPECT_EQ(combined.vertices()[4], glm::vec3(5, 5, 5)) << "no transforms applied";
    EXPECT_EQ(combined.bounds(), Bounds::FromMinMax({0, 0, 0}, {6, 6, 5}));

    Mesh merged("merged");
    // By default the parts are transformed and merged into one sub-mesh. The null mesh and
    // sub-mesh 3, which the head lacks, are skipped and add no vertices. mat4(2.0f) also scales w
    // to 2, so getting 10 from 5 shows that the result is not divided by w.
    const CombineInstance moved[] = {{head, 0, glm::mat4(2.0f)}, {nullptr, 0}, {head, 3}};
    merged.CombineMeshes(moved);
    EXPECT_EQ(merged.vertexCount(), 3);
    EXPECT_EQ(merged.subMeshCount(), 1);
    EXPECT_EQ(merged.vertices()[0], glm::vec3(10, 10, 10));
}
