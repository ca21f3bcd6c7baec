/*
 * Checks how a character is assembled from the parts of one asset bundle: a skeleton, part meshes
 * with their own bone lists, and materials picked by a combine key such as "body;head@gold".
 * Helpers turn the bone table into skeleton JSON, encoded box meshes and templates; Character()
 * gathers them and the CombineTest fixture packs and publishes them. The bundle tests then request
 * a key, run frames until the operation is done, call Instantiate and inspect the renderer.
 * Operations and combined meshes live in caches that go by the combine key, so sharing,
 * re-dressing and release are tested through those keys too.
 */
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

#include "bundles/AssetBundleLoadCombineOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/BoneTool.h"
#include "bundles/CombineLoadCache.h"
#include "tests/bundles/BundleFixture.h"
#include "tests/support/PictureCompare.h"

using namespace bundlestest;
using engine::AssetType;
using engine::GameObject;
using engine::LogType;
using engine::Transform;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

namespace {

constexpr const char* kBundle = "assets/models/hero.unity3d";

// One joint of the test skeleton: parent is an index into kBones, -1 for the root, and local is
// the offset from that parent. There is no rotation or scale, and WorldOf and the bind poses in
// PartMesh rely on that.
struct Bone {
    const char* name;
    int parent;
    glm::vec3 local;
};
// A small skeleton; parts use different subsets of it, in their own orders.
const Bone kBones[] = {
    {"Bip001", -1, {0, 0, 0}},
    {"Bip001 Spine", 0, {0, 1.0f, 0}},
    {"Bip001 Head", 1, {0, 0.6f, 0}},
    {"Bip001 L Hand", 1, {0.6f, 0.1f, 0}},
    {"Bip001 R Hand", 1, {-0.6f, 0.1f, 0}},
};

// Walks from the bone up to the root and sums the offsets, which gives the world place because
// nothing is rotated or scaled. For the right hand (index 4) that is (-0.6, 0.1, 0) + (0, 1, 0) +
// (0, 0, 0) = (-0.6, 1.1, 0). An index of -1 skips the loop and gives the origin.
glm::vec3 WorldOf(int bone) {
    glm::vec3 p(0.0f);
    for (int b = bone; b >= 0; b = kBones[b].parent) {
        p += kBones[b].local;
    }
    return p;
}

// Matches the whole name; an unknown one gives -1, which WorldOf accepts as the origin instead of
// reading outside the table.
int BoneIndex(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kBones)); ++i) {
        if (name == kBones[i].name) {
            return i;
        }
    }
    return -1;
}

// Builds the node of one bone and, by recursion, its whole subtree: the table is scanned for rows
// whose parent is this bone, so siblings keep table order. The recursion ends because no bone in
// the table is its own ancestor.
Json BoneNode(int bone) {
    Json node{{"name", kBones[bone].name},
              {"transform",
               {{"position", {kBones[bone].local.x, kBones[bone].local.y, kBones[bone].local.z}}}}};
    Json children = Json::array();
    for (int b = 0; b < static_cast<int>(std::size(kBones)); ++b) {
        if (kBones[b].parent == bone) {
            children.push_back(BoneNode(b));
        }
    }
    // A leaf such as the head gets no children key at all, rather than an empty array.
    if (!children.empty()) {
        node["children"] = std::move(children);
    }
    return node;
}

// The root holds a SkinnedMeshRenderer with no mesh or materials, which a combined copy has to
// receive from its parts, and the bone tree starting at Bip001 as its only child.
std::string Skeleton() {
    return Json{{"name", "#root"},
                {"components", Json::array({Json{{"type", "SkinnedMeshRenderer"}}})},
                {"children", Json::array({BoneNode(0)})}}
        .dump();
}

// A box about a bone's place, its vertices on that bone (one box per bone named), as one
// sub-mesh each; bones are the part's own list.
std::string PartMesh(const std::vector<std::string>& bones, const std::vector<std::string>& boxOn,
                     float size) {
    engine::Mesh mesh("part");
    std::vector<glm::vec3> vertices;
    std::vector<engine::BoneWeight> weights;
    std::vector<std::vector<int>> subMeshes;
    for (const std::string& on : boxOn) {
        const glm::vec3 c = WorldOf(BoneIndex(on));
        // Weights index the part's own bone list, not kBones. The weapon lists the right hand
        // first, so its vertices carry 0 although that bone is row 4 of the table. A box may only
        // sit on a bone that is in the list, or the index would be one past its end.
        const int local =
            static_cast<int>(std::find(bones.begin(), bones.end(), on) - bones.begin());
        std::vector<int> tris;
        const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Three axes with two sides each make six faces of four corners, so a box adds 24 vertices
        // and 72 indices, four triangles per face.
        for (int a = 0; a < 3; ++a) {
            for (float side : {-1.0f, 1.0f}) {
                const glm::vec3 n = axes[a] * side;
                const glm::vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
                // Vertices are shared by all sub-meshes of the part, so indices count from the
                // current end of the list: the second box of the arms starts at 24.
                const int base = static_cast<int>(vertices.size());
                for (glm::vec2 k :
                     {glm::vec2(-1, -1), glm::vec2(-1, 1), glm::vec2(1, 1), glm::vec2(1, -1)}) {
                    // size is half the edge length. The body's box, 0.3 about the spine at height
                    // 1, reaches from 0.7 to 1.3. Positions are world places, so the mesh already
                    // looks right with the skeleton at rest.
                    vertices.push_back(c + size * (n + k.x * u + k.y * v));
                    engine::BoneWeight w;
                    w.boneIndex[0] = local;
                    w.weight[0] = 1.0f;
                    weights.push_back(w);
                }
                // Both windings: the test does not care which faces look out.
                tris.insert(tris.end(), {base, base + 1, base + 2, base + 2, base + 3, base, base,
                                         base + 2, base + 1, base + 2, base, base + 3});
            }
        }
        subMeshes.push_back(std::move(tris));
    }
    mesh.SetVertices(vertices);
    mesh.SetBoneWeights(weights);
    // The count is set before the loop so that each index passed to SetTriangles names a sub-mesh
    // that exists.
    mesh.SetSubMeshCount(static_cast<int>(subMeshes.size()));
    for (size_t s = 0; s < subMeshes.size(); ++s) {
        mesh.SetTriangles(subMeshes[s], static_cast<int>(s));
    }
    std::vector<glm::mat4> bindposes;
    for (const std::string& b : bones) {
        // The inverse of a bone's rest matrix is just the opposite translation here. Bind poses
        // follow the order of the part's bone list, the same order the weights index.
        bindposes.push_back(glm::translate(glm::mat4(1.0f), -WorldOf(BoneIndex(b))));
    }
    mesh.SetBindposes(bindposes);
    const auto bytes = mesh.Encode();
    return {bytes.begin(), bytes.end()};
}

// Makes a template with a single SkinnedMeshRenderer that refers to its mesh and materials by
// asset name. An empty mesh name leaves the field out, which is how the "hollow" part is made. The
// template carries no bones; those come from the separate bone names asset.
std::string PartTemplate(const std::string& name, const std::string& mesh,
                         const std::vector<std::string>& materials) {
    Json list = Json::array();
    for (const auto& m : materials) {
        list.push_back({{"$asset", m}});
    }
    Json fields{{"materials", list}};
    if (!mesh.empty()) {
        fields["mesh"] = {{"$asset", mesh}};
    }
    return Json{
        {"name", name},
        {"components", Json::array({Json{{"type", "SkinnedMeshRenderer"}, {"fields", fields}}})}}
        .dump();
}

// The names must stand in the order given to PartMesh, since a vertex weight means a position in
// this list.
std::string BoneNames(const std::vector<std::string>& names) {
    return Json{{"type", "StringHolder"}, {"fields", {{"content", names}}}}.dump();
}

std::string Colour(float r, float g, float b) {
    return Json{{"shader", "Unlit/Color"}, {"properties", {{"_Color", {r, g, b, 1}}}}}.dump();
}

// One bundle with the skeleton, four good parts, four broken ones and their materials. The gold
// material belongs to no part, so it can only be reached by a key that asks for it, such as
// "head@gold".
std::vector<TestAsset> Character() {
    const std::vector<std::string> bodyBones{"Bip001", "Bip001 Spine"};
    const std::vector<std::string> headBones{"Bip001 Head"};
    // The weapon lists the hand ahead of the spine and shares the spine with the body, and the
    // arms share the right hand with the weapon. Merged lists therefore hold repeated bones in an
    // order unlike the skeleton's, which shows whether indices are really remapped.
    const std::vector<std::string> weaponBones{"Bip001 R Hand", "Bip001 Spine"};
    const std::vector<std::string> armsBones{"Bip001 L Hand", "Bip001 R Hand"};
    return {
        {"#root.json", AssetType::Template, Skeleton()},
        // The mesh before its template: "body" asked for as a template still finds the template.
        {"body.mesh", AssetType::Mesh, PartMesh(bodyBones, {"Bip001 Spine"}, 0.3f)},
        {"body.json", AssetType::Template, PartTemplate("body", "body.mesh", {"grey.mat"})},
        {"body_bonenames.asset", AssetType::Data, BoneNames(bodyBones)},
        {"head.json", AssetType::Template, PartTemplate("head", "head.mesh", {"skin.mat"})},
        {"head.mesh", AssetType::Mesh, PartMesh(headBones, {"Bip001 Head"}, 0.2f)},
        {"head_bonenames.asset", AssetType::Data, BoneNames(headBones)},
        {"weapon.json", AssetType::Template, PartTemplate("weapon", "weapon.mesh", {"grey.mat"})},
        {"weapon.mesh", AssetType::Mesh, PartMesh(weaponBones, {"Bip001 R Hand"}, 0.12f)},
        {"weapon_bonenames.asset", AssetType::Data, BoneNames(weaponBones)},
        // Two sub-meshes with a material each.
        {"arms.json", AssetType::Template,
         PartTemplate("arms", "arms.mesh", {"red.mat", "blue.mat"})},
        {"arms.mesh", AssetType::Mesh,
         PartMesh(armsBones, {"Bip001 L Hand", "Bip001 R Hand"}, 0.1f)},
        {"arms_bonenames.asset", AssetType::Data, BoneNames(armsBones)},
        // Broken parts, one fault each.
        {"tail.json", AssetType::Template, PartTemplate("tail", "body.mesh", {"grey.mat"})},
        {"tail_bonenames.asset", AssetType::Data, BoneNames({"Bip001", "Bip001 Tail"})},
        {"loose.json", AssetType::Template, PartTemplate("loose", "body.mesh", {"grey.mat"})},
        {"plain.json", AssetType::Template,
         Json{{"name", "plain"}, {"components", Json::array({Json{{"type", "MeshRenderer"}}})}}
             .dump()},
        {"plain_bonenames.asset", AssetType::Data, BoneNames(bodyBones)},
        {"hollow.json", AssetType::Template, PartTemplate("hollow", "", {"grey.mat"})},
        {"hollow_bonenames.asset", AssetType::Data, BoneNames(bodyBones)},
        {"grey.mat", AssetType::Material, Colour(0.6f, 0.6f, 0.6f)},
        {"skin.mat", AssetType::Material, Colour(1, 0.8f, 0.6f)},
        {"red.mat", AssetType::Material, Colour(1, 0, 0)},
        {"blue.mat", AssetType::Material, Colour(0, 0, 1)},
        {"gold.mat", AssetType::Material, Colour(1, 0.8f, 0)},
    };
}

class CombineTest : public BundleTest {
protected:
    // Publishes the character and a second bundle that has a "body" template but no "#root", used
    // by the tests of failed loads. Nothing is loaded yet; a test does that through the manager.
    CombineTest() {
        AssetBundleManager::Initialize(remoteBase(), "file://" + builtinDir().string() + "/");
        Publish({{kBundle, MakeBundle(Character())},
                 {"assets/models/noroot.unity3d",
                  MakeBundle({{"body.json", AssetType::Template, "{}"}})}});
    }

    // Requests a key and runs frames until the operation is done. A time-out is recorded with
    // EXPECT, because a fatal assertion cannot be used in a function that returns a value, so the
    // caller then gets an unfinished operation.
    std::shared_ptr<AssetBundleLoadCombineOperation> Load(const std::string& key,
                                                          const std::string& bundle = kBundle) {
        auto op = AssetBundleManager::LoadCombineAsync(bundle, key);
        EXPECT_TRUE(FramesUntil([&] { return op->isDone(); }));
        return op;
    }

    static engine::SkinnedMeshRenderer* RendererOf(GameObject* go) {
        return go->GetComponent<engine::SkinnedMeshRenderer>();
    }
    // Keeps the order and the repeats of the list, because the tests compare it position by
    // position.
    static std::vector<std::string> Names(const std::vector<Transform*>& bones) {
        std::vector<std::string> names;
        for (Transform* b : bones) {
            names.emplace_back(BoneTool::NameOf(b));
        }
        return names;
    }
};

}  // namespace

// Parts are split at ";" and each part at its first "@". An empty material stands both for no "@"
// and for nothing after it, so "head" and "cape@" are read alike.
TEST(CombineKey, PartsAndMaterials) {
    using P = AssetBundleLoadCombineOperation::KeyPart;
    const auto parts =
        AssetBundleLoadCombineOperation::ParseCombineKey("body@body_mat;head;weapon@w@x;cape@");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].model, "body");
    EXPECT_EQ(parts[0].material, "body_mat");
    EXPECT_EQ(parts[1].material, "");
    EXPECT_EQ(parts[2].material, "w") << "up to a second @";
    EXPECT_EQ(parts[3].model, "cape");
    EXPECT_EQ(parts[3].material, "");
    (void)sizeof(P);
}

// The head has one sub-mesh, so there is nothing to merge and the renderer takes the bundle's own
// mesh. Holding the mesh in a shared pointer lets the test ask about it after the cache entry is
// gone.
TEST_F(CombineTest, OnePartWithOneSubMeshSharesItsMesh) {
    auto op = Load("head");
    GameObject* copy = op->Instantiate();
    ASSERT_NE(copy, nullptr);
    const auto mesh = RendererOf(copy)->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), "head.mesh") << "the part's own mesh, not a combined one";
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(copy->name(), "head(Clone)");
    AssetBundleManager::ReleaseCombineCache(0);
    EXPECT_FALSE(mesh->isRetired()) << "a part's mesh is not the cache's to destroy";
}

// The parts bring 1 + 1 + 1 + 2 = 5 sub-meshes and 2 + 1 + 2 + 2 = 7 bones. Each part's weights
// must move up by the number of bones before it: the weapon's index 0 becomes 3, and the arms' 0
// and 1 become 5 and 6.
TEST_F(CombineTest, PartsMergeIntoOneMeshWithTheirMaterialsAndRemappedBones) {
    auto op = Load("body;head@gold;weapon;arms");
    GameObject* copy = op->Instantiate();
    ASSERT_NE(copy, nullptr);
    auto* renderer = RendererOf(copy);
    const auto mesh = renderer->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), CombineLoadCache::DynamicMeshName);
    EXPECT_EQ(mesh->subMeshCount(), 5);
    std::vector<std::string> materials;
    for (const auto& m : renderer->sharedMaterials()) {
        materials.push_back(m->name());
    }
    EXPECT_THAT(materials, ElementsAre("grey.mat", "gold.mat", "grey.mat", "red.mat", "blue.mat"))
        << "a part without @ keeps its own; the requested one otherwise";
    // Each part's bones in its own order, one after the other, all of the copy's skeleton.
    EXPECT_THAT(Names(renderer->bones()),
                ElementsAre("Bip001", "Bip001 Spine", "Bip001 Head", "Bip001 R Hand",
                            "Bip001 Spine", "Bip001 L Hand", "Bip001 R Hand"));
    for (Transform* bone : renderer->bones()) {
        EXPECT_TRUE(bone->IsChildOf(copy->transform())) << BoneTool::NameOf(bone);
    }
    EXPECT_EQ(renderer->rootBone(), copy->transform()->Find("Bip001"));
    // Every vertex names, through the combined list, the bone it named in its part.
    const auto& weights = mesh->boneWeights();
    const auto& bindposes = mesh->bindposes();
    ASSERT_EQ(bindposes.size(), 7u) << "bind poses kept, one per part bone";
    for (size_t v = 0; v < weights.size(); ++v) {
        const int index = weights[v].boneIndex[0];
        // The cast also catches a negative index, which turns into a huge unsigned value and fails
        // the comparison.
        ASSERT_LT(static_cast<size_t>(index), renderer->bones().size());
        // Column 3 of a glm matrix is its translation. The bind pose holds the negated rest place,
        // so the two add up to zero only if the bone list and the bind poses agree at this index.
        const glm::vec3 bonePlace(
            renderer->bones()[static_cast<size_t>(index)]->localToWorldMatrix()[3]);
        // The bind pose of that index undoes the same bone's place.
        EXPECT_NEAR(glm::length(glm::vec3(bindposes[static_cast<size_t>(index)][3]) + bonePlace),
                    0.0f, 1e-5f);
    }
}

// Draws the combined character, then the separate parts with the same camera, and compares the
// pictures. The part templates have no bones, but their vertices are stored at rest places, so
// both ways must give the same image while the skeleton is unmoved.
TEST_F(CombineTest, TheCombinedCharacterLooksLikeItsPartsDrawnApart) {
    auto op = Load("body;head;weapon;arms");
    GameObject* combined = op->Instantiate();
    ASSERT_NE(combined, nullptr);
    GameObject* cameraObject = GameObject::Create("Camera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
    camera->SetBackgroundColor({0, 0, 0, 1});
    auto picture = std::make_shared<engine::RenderTexture>(64, 64, 24);
    camera->SetTargetTexture(picture);
    cameraObject->transform()->SetPosition({0.3f, 1.2f, -4});
    cameraObject->transform()->SetEulerAngles({5, -8, 0});
    camera->Render();
    // The first picture is kept in a texture of its own because the later renders go to the same
    // target.
    const auto together =
        std::make_shared<engine::Texture2D>("together", 64, 64, picture->texels());

    // Hidden so that the second picture shows the parts alone; left visible, it would cover up a
    // part that is missing or misplaced.
    combined->SetActive(false);
    auto* bundle = op->assetBundle();
    ASSERT_NE(bundle, nullptr);
    std::vector<GameObject*> parts;
    for (const char* part : {"body", "head", "weapon", "arms"}) {
        auto asset = bundle->LoadAsset<engine::TemplateAsset>(part, AssetType::Template);
        parts.push_back(engine::Instantiate(*asset->tree()));
    }
    camera->Render();
    EXPECT_TRUE(testsupport::PicturesMatch(*picture, *together, 0.5, 0.002));
    // A wrong bone would move a part: the pictures would differ.
    combined->SetActive(true);
    for (GameObject* p : parts) {
        p->SetActive(false);
    }
    // Moving one bone of the combined copy by 0.5 has to change the picture. The weapon's box is
    // only 0.24 wide, so it leaves its old place entirely, which proves that the mesh follows the
    // skeleton and that the comparison notices it.
    combined->transform()->Find("Bip001/Bip001 Spine/Bip001 R Hand")->Translate({0, 0.5f, 0});
    camera->Render();
    EXPECT_FALSE(testsupport::PicturesMatch(*picture, *together, 0.5, 0.002));
}

// The second request is made while the first is still loading, so the operation must be shared
// from the moment it is requested. The unchanged reference count shows that the bundle is not held
// twice. "body" is a different key although "body;head" begins with it.
TEST_F(CombineTest, ASecondRequestForAKeyGetsTheSameOperation) {
    auto first = AssetBundleManager::LoadCombineAsync(kBundle, "body;head");
    const int references = AssetBundleManager::ReferencedCount(kBundle);
    auto second = AssetBundleManager::LoadCombineAsync(kBundle, "body;head");
    EXPECT_EQ(first, second);
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kBundle), references) << "nothing loaded again";
    ASSERT_TRUE(FramesUntil([&] { return first->isDone(); }));
    EXPECT_NE(AssetBundleManager::LoadCombineAsync(kBundle, "body"), first);
}

// Passing an existing character swaps its mesh and bones in place if its skeleton matches: body,
// head and arms give 1 + 1 + 2 = 4 sub-meshes and five bones, all found in the hero's own tree.
// With a different skeleton, the object passed in stays untouched and a new copy is returned.
TEST_F(CombineTest, InstantiateWithACharacterOfTheSameSkeletonRedressesIt) {
    GameObject* hero = Load("body;weapon")->Instantiate();
    ASSERT_NE(hero, nullptr);
    auto other = Load("body;head@gold;arms");
    GameObject* again = other->Instantiate(hero);
    EXPECT_EQ(again, hero) << "re-dressed, not copied";
    auto* renderer = RendererOf(hero);
    EXPECT_EQ(renderer->sharedMesh()->subMeshCount(), 4);
    EXPECT_THAT(Names(renderer->bones()), ElementsAre("Bip001", "Bip001 Spine", "Bip001 Head",
                                                      "Bip001 L Hand", "Bip001 R Hand"));
    for (Transform* bone : renderer->bones()) {
        EXPECT_TRUE(bone->IsChildOf(hero->transform())) << "its own skeleton's bones";
    }
    // Another skeleton: a copy is made instead.
    GameObject* stranger = GameObject::Create("stranger");
    GameObject::Create("Bip001")->transform()->SetParent(stranger->transform());
    stranger->AddComponent<engine::SkinnedMeshRenderer>();
    GameObject* made = other->Instantiate(stranger);
    EXPECT_NE(made, stranger);
    EXPECT_EQ(RendererOf(stranger)->sharedMesh(), nullptr);
}

TEST_F(CombineTest, MissingPiecesAreWarnedAndLeftOut) {
    // subMeshes counts what is left after the faulty piece is dropped. A missing material costs no
    // geometry, so "body@silver" still has one, while the tail is dropped whole for a single
    // unknown bone and leaves the body and the head.
    struct Case {
        const char* key;
        const char* warning;
        int subMeshes;
    };
    const std::string b = kBundle;
    const Case cases[] = {
        {"body;nothing", "AssetBundle assets/models/hero.unity3d not contain model nothing", 1},
        {"body@silver", "AssetBundle assets/models/hero.unity3d not contain mat silver", 1},
        {"body;loose",
         "AssetBundle assets/models/hero.unity3d not contain bonenames loose_bonenames", 1},
        {"body;plain",
         "AssetBundle assets/models/hero.unity3d not contain SkinnedMeshRenderer in model plain",
         1},
        {"body;hollow",
         "AssetBundle assets/models/hero.unity3d not contain Mesh in SkinnedMeshRenderer hollow",
         1},
        {"body;tail;head", "Match bones by name failed: bone name = Bip001 Tail", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case must log its own warning, so the lines of the previous one are removed first.
        m_log.Clear();
        GameObject* copy = Load(c.key)->Instantiate();
        ASSERT_NE(copy, nullptr) << "built from the parts that are there";
        EXPECT_TRUE(m_log.Contains(LogType::Warning, c.warning));
        EXPECT_EQ(RendererOf(copy)->sharedMesh()->subMeshCount(), c.subMeshes);
        // For "body;tail;head" both sides must be 3, two from the body and one from the head. A
        // bone left behind by the dropped tail would make the lists differ and shift the head's
        // weights onto the wrong bone.
        EXPECT_EQ(RendererOf(copy)->sharedMesh()->bindposes().size(),
                  RendererOf(copy)->bones().size())
            << "the bone list stays in step with the bind poses";
    }
}

// The first operation is deliberately not waited for, so Instantiate has to refuse it. The next
// bundle needs the unused key "torso", because "body" would return the cached operation of the
// other bundle.
TEST_F(CombineTest, ABundleWithoutASkeletonAndEarlyInstantiates) {
    auto op = AssetBundleManager::LoadCombineAsync(kBundle, "body");
    EXPECT_EQ(op->Instantiate(), nullptr);
    EXPECT_TRUE(m_log.Contains(
        LogType::Warning, "AssetBundle assets/models/hero.unity3d model body is not load done"));
    EXPECT_EQ(AssetBundleManager::LoadCombineAsync("assets/models/noroot.unity3d", "body"), op)
        << "the caches go by combine key alone";
    auto noRoot = AssetBundleManager::LoadCombineAsync("assets/models/noroot.unity3d", "torso");
    ASSERT_TRUE(FramesUntil([&] { return noRoot->isDone(); }));
    EXPECT_TRUE(m_log.Contains(LogType::Warning,
                               "AssetBundle assets/models/noroot.unity3d not contain model root"));
    EXPECT_TRUE(
        m_log.Contains(LogType::Error, "not contain model root: assets/models/noroot.unity3d"));
    EXPECT_EQ(noRoot->downloadingError(), "not contain model root");
    // Loading has already logged this same warning, so without the clear the check below would
    // pass even if Instantiate said nothing.
    m_log.Clear();
    EXPECT_EQ(noRoot->Instantiate(), nullptr) << "an operation whose bundle failed builds nothing";
    EXPECT_TRUE(m_log.Contains(LogType::Warning,
                               "AssetBundle assets/models/noroot.unity3d not contain model root"));
}

// A cache entry survives a timed release while a copy made from it exists or while it is younger
// than the limit. Of the two entries, "body" still has its copy, and "body;head" has lost its own
// and been idle for 61 simulated seconds against a limit of 60.
TEST_F(CombineTest, ReleaseKeepsCachesInUseAndDropsOldUnusedOnes) {
    GameObject* kept = Load("body")->Instantiate();
    auto dropped = Load("body;head");
    GameObject* gone = dropped->Instantiate();
    const auto droppedMesh = RendererOf(gone)->sharedMesh();
    const int references = AssetBundleManager::ReferencedCount(kBundle);
    engine::Destroy(gone);
    // The destroyed copy needs a frame to go away before its cache can count as unused.
    Frames(1);
    m_runtime->simulatedClock()->Advance(61.0);
    Frames(1);
    AssetBundleManager::ReleaseCombineCache(60);
    // A reference to the live map, not a snapshot, so the entry added by the later load shows up
    // in it.
    auto& caches = CombineLoadCache::combineCaches();
    EXPECT_EQ(caches.count("body"), 1u) << "its copy still exists";
    EXPECT_EQ(caches.count("body;head"), 0u);
    EXPECT_TRUE(droppedMesh->isRetired()) << "the combined mesh goes with its cache";
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kBundle), references - 1);
    EXPECT_TRUE(dropped->isDone());
    EXPECT_EQ(dropped->Instantiate(), nullptr) << "an unloaded operation builds nothing";
    // A fresh key is not obsolete however long nothing used it before.
    Load("head");
    AssetBundleManager::ReleaseCombineCache(60);
    EXPECT_EQ(caches.count("head"), 1u);
    // A limit of zero empties the cache completely, even of "body", whose copy is still in the
    // scene.
    AssetBundleManager::ReleaseCombineCache(0);
    EXPECT_TRUE(caches.empty());
    EXPECT_NE(kept, nullptr);
}

// Successful operations are shared by key, but a finished failure is replaced on the next request,
// so a load can be tried again. The wait matters, since the failure is not known until the
// operation is done. The old operation stays done for whoever still holds it.
TEST_F(CombineTest, AFailedOperationIsNotServedAgain) {
    auto failed = AssetBundleManager::LoadCombineAsync("assets/models/noroot.unity3d", "body");
    ASSERT_TRUE(FramesUntil([&] { return failed->isDone(); }));
    auto again = AssetBundleManager::LoadCombineAsync("assets/models/noroot.unity3d", "body");
    EXPECT_NE(again, failed) << "a new attempt";
    EXPECT_TRUE(failed->isDone());
}

// A plain test without the bundle fixture, so it makes its own runtime before any object.
// GetAllBones counts the starting transform itself and gives an empty list for null.
TEST(BoneToolTest, MatchesBonesByName) {
    engine::Runtime runtime;
    testsupport::LogCapture log;
    GameObject* a = GameObject::Create("Bip001");
    GameObject* b = GameObject::Create("Bip001 Spine");
    b->transform()->SetParent(a->transform());
    GameObject* stray = GameObject::Create("Stray");
    stray->transform()->SetParent(a->transform());
    EXPECT_EQ(BoneTool::GetAllBones(a->transform()).size(), 2u)
        << "children not named Bip are left out";
    EXPECT_TRUE(BoneTool::GetAllBones(nullptr).empty());
    // The first list is searched and the second says which bones are wanted; the result follows
    // the second. One wanted bone that cannot be found makes the whole match fail with a warning.
    const auto matched = BoneTool::MatchBones({a->transform(), b->transform()}, {b->transform()});
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->front(), b->transform());
    EXPECT_FALSE(BoneTool::MatchBones({a->transform()}, {stray->transform()}));
    EXPECT_TRUE(log.Contains(LogType::Warning, "Match bones failed: ref bone = Stray (Transform)"));
    EXPECT_FALSE(BoneTool::IsSameBoneStruct({a->transform()}, {b->transform()}));
    EXPECT_TRUE(BoneTool::IsSameBoneStruct({a->transform()}, {a->transform()}));
}
