/*
 * Checks what render objects hold and refer to; no picture is drawn here. The first test writes a
 * bundle in memory, loads it back and instantiates its template, then follows the references to
 * assets and bones through a copy and past the bundle's end. The others cover the lookup of
 * cameras with the command buffers attached to them, and the pool that temporary textures are
 * taken from and given back to.
 */
#include <gmock/gmock.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/archive/DataAsset.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Instantiate.h"

#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

using RenderSceneDataTest = enginetest::EngineTest;

// Packs a mesh, a material, a data asset and a template into one bundle and loads it from memory.
// Several names lead nowhere on purpose: the texture skin.png, the mesh nothing.mesh, the bone
// Hero/Gone and the class NoSuchClass. The test relies on each of these misses, so adding such an
// entry would break it.
std::unique_ptr<AssetBundle> CharacterBundle() {
    Mesh mesh("body.mesh");
    mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    mesh.SetTriangles({0, 1, 2}, 0);
    BundleWriter writer;
    EXPECT_TRUE(writer.Add("body.mesh", AssetType::Mesh, mesh.Encode()));
    EXPECT_TRUE(writer.AddText("skin.mat", AssetType::Material,
                               R"({"shader": "Lit", "properties": {"_MainTex": "skin.png"}})"));
    EXPECT_TRUE(writer.AddText("holder.asset", AssetType::Data,
                               R"({"type": "NoSuchClass", "fields": {"content": ["a"]}})"));
    // A $ref is a path that starts with the root's own name. The bones refer to objects that the
    // text describes only further down, so references can be resolved only once the whole tree
    // exists.
    EXPECT_TRUE(writer.AddText("hero.json", AssetType::Template, R"({
        "name": "Hero",
        "components": [
            {"type": "SkinnedMeshRenderer", "fields": {
                "mesh": {"$asset": "body.mesh"}, "materials": [{"$asset": "skin.mat"}],
                "bones": [{"$ref": "Hero/Bip001"}, {"$ref": "Hero/Bip001/Head"}, {"$ref": "Hero/Gone"}],
                "rootBone": {"$ref": "Hero/Bip001"}}}],
        "children": [{"name": "Bip001", "children": [{"name": "Head"}]},
                     {"name": "Prop", "components": [
                        {"type": "MeshFilter", "fields": {"mesh": {"$asset": "nothing.mesh"}}},
                        {"type": "MeshRenderer"}]}]})"));
    std::string error;
    // The name given here is the one that the missing-asset warning quotes.
    auto bundle = AssetBundle::LoadFromMemory(writer.Finish(), "hero", &error);
    // GoogleTest's fatal assertions need a function returning void, so a failed load is recorded
    // here and the caller stops on the null pointer.
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
}

}  // namespace

TEST_F(RenderSceneDataTest, TemplatesNameTheirBundlesAssetsAndCopiesKeepThem) {
    auto bundle = CharacterBundle();
    ASSERT_NE(bundle, nullptr);
    const auto hero = bundle->LoadAsset<TemplateAsset>("hero.json", AssetType::Template);
    ASSERT_NE(hero, nullptr);
    GameObject* go = Instantiate(*hero->tree());
    ASSERT_NE(go, nullptr);
    auto* skinned = go->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(skinned->sharedMesh(), nullptr);
    // Loading the mesh again gives the same pointer: the component shares the bundle's mesh.
    EXPECT_EQ(skinned->sharedMesh(), bundle->LoadAsset("body.mesh", AssetType::Mesh));
    ASSERT_NE(skinned->sharedMaterial(), nullptr);
    EXPECT_EQ(skinned->sharedMaterial()->mainTexture(), nullptr) << "the texture is not there";
    const auto bones = skinned->bones();
    // The bone that was not found keeps its place as null, so the list still has three entries and
    // the indices of the others match the template.
    ASSERT_EQ(bones.size(), 3u);
    EXPECT_EQ(bones[0]->gameObject()->name(), "Bip001");
    EXPECT_EQ(bones[1]->gameObject()->name(), "Head");
    EXPECT_EQ(bones[2], nullptr);
    EXPECT_EQ(skinned->rootBone(), bones[0]);
    EXPECT_TRUE(
        m_log.Contains(LogType::Warning, "LoadAsset: bundle 'hero' has no asset 'nothing.mesh'"));
    // A missing mesh costs a warning, not the object: Prop and its MeshFilter exist, with no mesh
    // set.
    EXPECT_EQ(go->transform()->Find("Prop")->gameObject()->GetComponent<MeshFilter>()->sharedMesh(),
              nullptr);

    // A copy treats the two kinds of reference differently. Assets are shared with the original,
    // while references to objects inside the copied tree move to their counterparts in the copy.
    GameObject* copy = Instantiate(*go);
    auto* copied = copy->GetComponent<SkinnedMeshRenderer>();
    EXPECT_EQ(copied->sharedMesh(), skinned->sharedMesh());
    EXPECT_EQ(copied->sharedMaterial(), skinned->sharedMaterial());
    // Find starts below the root, so this path leaves out the root's name that the template's
    // references carry.
    EXPECT_EQ(copied->bones()[1], copy->transform()->Find("Bip001/Head")) << "bones of the copy";
    EXPECT_EQ(copied->rootBone(), copy->transform()->Find("Bip001"));

    const auto data = bundle->LoadAsset<DataAsset>("holder.asset", AssetType::Data);
    ASSERT_NE(data, nullptr);
    // A data asset of an unknown class still loads, and keeps its class name and raw fields.
    EXPECT_EQ(data->className(), "NoSuchClass");
    EXPECT_EQ(data->fields()["content"][0], "a");

    // Once the bundle is gone, its templates find nothing, and say nothing of it.
    bundle.reset();
    // The template is still held by hero, so its tree can be instantiated; the mesh was to come
    // from the bundle and is now null.
    GameObject* late = Instantiate(*hero->tree());
    EXPECT_EQ(late->GetComponent<SkinnedMeshRenderer>()->sharedMesh(), nullptr);
}

TEST_F(RenderSceneDataTest, CamerasAreFoundAndKeepTheirCommandBuffers) {
    GameObject* a = GameObject::Create("A");
    auto* first = a->AddComponent<Camera>();
    GameObject* b = GameObject::Create("B");
    b->SetTag("MainCamera");
    auto* main = b->AddComponent<Camera>();
    // The tag decides which camera is main: the untagged one was created first and is passed over.
    EXPECT_EQ(Camera::main(), main);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{first, main}));
    // An inactive object's camera drops out of both lookups, which leaves no main camera and a
    // count of 1.
    b->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 1);

    auto buffer = std::make_shared<CommandBuffer>("ImageEffectOcclusion");
    const int copyId = Shader::PropertyToID("_ImageEffectOcclusionScreenCopyTexture");
    buffer->GetTemporaryRT(copyId, -1, -1, 0, FilterMode::Bilinear);
    buffer->Blit(BuiltinRenderTextureType::CurrentActive, copyId);
    buffer->Blit(copyId, BuiltinRenderTextureType::CurrentActive,
                 std::make_shared<Material>("occlusion", Shader::Find("Hidden/Occlusion")));
    buffer->ReleaseTemporaryRT(copyId);
    // Each call above recorded one command: get, blit, blit, release. The first blit is therefore
    // at index 1, and std::get throws if another kind of command is there.
    ASSERT_EQ(buffer->sizeInCommands(), 4);
    const auto& blit = std::get<CommandBuffer::BlitCommand>(buffer->commands()[1]);
    // A blit's end is given either as a built-in target or as a property id, and each is read back
    // from its own field.
    EXPECT_EQ(blit.source.builtin, BuiltinRenderTextureType::CurrentActive);
    EXPECT_EQ(blit.dest.nameID, copyId);
    // Buffers are kept per event, so the other event's list stays empty, and removal names the
    // same event again.
    first->AddCommandBuffer(CameraEvent::AfterImageEffects, buffer);
    EXPECT_EQ(first->GetCommandBuffers(CameraEvent::AfterImageEffects).size(), 1u);
    EXPECT_TRUE(first->GetCommandBuffers(CameraEvent::BeforeImageEffects).empty());
    first->RemoveCommandBuffer(CameraEvent::AfterImageEffects, buffer);
    EXPECT_EQ(first->commandBufferCount(), 0);
    buffer->Clear();
    EXPECT_EQ(buffer->sizeInCommands(), 0);

    // 200 / 100 gives the aspect of 2. An aspect set by hand takes precedence over the target's
    // until it is reset.
    auto target = std::make_shared<RenderTexture>(200, 100, 16);
    first->SetTargetTexture(target);
    EXPECT_FLOAT_EQ(first->aspect(), 2.0f) << "a camera's screen is its target";
    first->SetAspect(1.5f);
    EXPECT_FLOAT_EQ(first->aspect(), 1.5f);
    first->ResetAspect();
    EXPECT_EQ(first->pixelWidth(), 200);
    // The depth buffer has one entry per pixel, 20000 here.
    EXPECT_EQ(target->depthBuffer().size(), 200u * 100u);
}

// Follows the pool's two counts. Two textures are in use; releasing the first, even twice, makes
// one free. Asking for the same size takes that one back, so none is free, and the texture made
// directly at the end leaves the count at 0. The starting count of 2 needs a pool with nothing in
// use when the test begins.
TEST_F(RenderSceneDataTest, TemporaryTexturesAreReused) {
    auto a = RenderTexture::GetTemporary(64, 32);
    auto b = RenderTexture::GetTemporary(64, 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 2);
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(a);  // twice is once
    EXPECT_EQ(RenderTexture::temporaryFreeCount(), 1);
    EXPECT_EQ(RenderTexture::GetTemporary(64, 32), a);
    EXPECT_NE(RenderTexture::GetTemporary(64, 32, 24), a) << "a depth buffer is another kind";
    RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(4, 4));
    EXPECT_EQ(RenderTexture::temporaryFreeCount(), 0) << "only temporaries go to the pool";
}
