/*
 * Checks how shared resources are kept alive by the game objects that use them. Objects are bound
 * to a bundle operation or a texture by name, and a later UnloadUnusedAssets releases what has no
 * living object left; binding something new under the same name releases the old one at once. The
 * bundle tests go through the fixture's server and manager, so they load before they bind. A last
 * test covers the cached bundle names, which are compared by address.
 */
#include <thread>

#include <gmock/gmock.h>

#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/AssetBundleNameCache.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "bundles/Texture2DReferenceBind.h"
#include "tests/bundles/BundleFixture.h"

namespace bundlestest {
namespace {

using engine::AssetType;

class ReferenceBindTest : public BundleTest {};

// Follows one bundle from its first check to its release. A check without an operation creates the
// record but binds nobody; once an operation is bound, further objects join it without passing
// one.
TEST_F(ReferenceBindTest, BundlesLiveWhileAnyBoundObjectDoes) {
    Publish(
        {{"assets/ugui/prefabs/uilogin.unity3d", MakeBundle({{"x.txt", AssetType::Text, "x"}})}});
    auto* window = engine::GameObject::Create("UILogin");
    auto* widget = engine::GameObject::Create("Widget");

    EXPECT_EQ(AssetBundleReferenceBind::Check(window, "assets/ugui/prefabs/uilogin.unity3d"),
              nullptr);
    ASSERT_NE(AssetBundleReferenceBind::Find("assets/ugui/prefabs/uilogin.unity3d"), nullptr);
    EXPECT_TRUE(
        AssetBundleReferenceBind::Find("assets/ugui/prefabs/uilogin.unity3d")->referenceGos.empty())
        << "no operation: nothing recorded";

    auto op = AssetBundleManager::LoadBundleAsync("assets/ugui/prefabs/uilogin.unity3d");
    ASSERT_TRUE(FramesUntil([&] { return op->isDone(); }));
    EXPECT_NE(AssetBundleReferenceBind::Check(window, "assets/ugui/prefabs/uilogin.unity3d", op),
              nullptr);
    // Checked twice on purpose: the same object must be recorded once, so window and widget make
    // two.
    EXPECT_NE(AssetBundleReferenceBind::Check(widget, "assets/ugui/prefabs/uilogin.unity3d"),
              nullptr);
    EXPECT_NE(AssetBundleReferenceBind::Check(widget, "assets/ugui/prefabs/uilogin.unity3d"),
              nullptr);
    EXPECT_EQ(
        AssetBundleReferenceBind::Find("assets/ugui/prefabs/uilogin.unity3d")->referenceGos.size(),
        2u);

    engine::Destroy(window);
    // Destruction takes effect within a frame, so unloading right after Destroy would still see
    // the window.
    Frames(1);
    AssetBundleManager::UnloadUnusedAssets();
    EXPECT_EQ(AssetBundleManager::loadedAssetBundleKeys().size(), 1u);

    engine::Destroy(widget);
    Frames(1);
    AssetBundleManager::UnloadUnusedAssets();
    EXPECT_TRUE(AssetBundleManager::loadedAssetBundleKeys().empty());
    // The record itself outlives the bundle; only its operation is cleared, and the name can be
    // bound again.
    EXPECT_EQ(AssetBundleReferenceBind::Find("assets/ugui/prefabs/uilogin.unity3d")->op, nullptr);
}

// Two requests for one bundle hold a reference each. Binding the second gives up the first, which
// leaves a count of 1 and makes a further Unload of it return false.
TEST_F(ReferenceBindTest, BindingANewOperationReleasesTheOldOne) {
    Publish({{"assets/a.unity3d", MakeBundle({{"x.txt", AssetType::Text, "x"}})}});
    auto first = AssetBundleManager::LoadBundleAsync("assets/a.unity3d");
    auto second = AssetBundleManager::LoadBundleAsync("assets/a.unity3d");
    ASSERT_TRUE(FramesUntil([&] { return second->isDone(); }));
    auto* go = engine::GameObject::Create("User");
    AssetBundleReferenceBind::Check(go, "assets/a.unity3d", first);
    AssetBundleReferenceBind::Check(go, "assets/a.unity3d", second);
    EXPECT_FALSE(first->Unload()) << "already released by the bind";
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 1);
}

// The shared pointers held here keep the retired objects readable after the binder has let go of
// them. The sprite covers the full 200 pixel width and has its pivot at the left edge.
TEST_F(ReferenceBindTest, TexturesAndTheirSpritesAreReleasedWithTheirLastUser) {
    auto* image = engine::GameObject::Create("Image");
    EXPECT_EQ(Texture2DReferenceBind::Check(image, "photo.png"), nullptr);
    auto texture = std::make_shared<engine::Texture2D>("photo", 200, 100);
    EXPECT_EQ(Texture2DReferenceBind::Check(image, "photo.png", texture), texture);
    auto sprite = Texture2DReferenceBind::GetSprite("photo.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(Texture2DReferenceBind::GetSprite("photo.png"), sprite) << "one sprite per file name";
    EXPECT_FLOAT_EQ(sprite->rect().width, 200.0f);
    EXPECT_FLOAT_EQ(sprite->pivotX(), 0.0f);

    // A new texture under the name destroys the old one and its sprite.
    auto replacement = std::make_shared<engine::Texture2D>("photo2", 50, 50);
    Texture2DReferenceBind::Check(image, "photo.png", replacement);
    EXPECT_TRUE(texture->isRetired());
    EXPECT_TRUE(sprite->isRetired());
    // The old sprite is still held, so a new one cannot reuse its address and pass for it by
    // chance.
    EXPECT_NE(Texture2DReferenceBind::GetSprite("photo.png"), sprite);
    EXPECT_EQ(Texture2DReferenceBind::GetTexture2D("photo.png"), replacement);

    // Immediate destruction needs no frame, so the unload can follow directly.
    engine::DestroyImmediate(image);
    Texture2DReferenceBind::UnloadUnusedAssets();
    EXPECT_TRUE(replacement->isRetired());
    EXPECT_EQ(Texture2DReferenceBind::GetTexture2D("photo.png"), nullptr);
}

// Names are lower-cased into a fixed path. Equal addresses, not just equal text, prove that a
// repeated lookup returns the stored string.
TEST(AssetBundleNameCache, UiBundleNames) {
    EXPECT_EQ(AssetBundleNameCache::GetUguiAtlas("Common"), "assets/ugui/atlas/common.unity3d");
    EXPECT_EQ(AssetBundleNameCache::GetUguiPrefab("UILogin"),
              "assets/ugui/prefabs/uilogin.unity3d");
    EXPECT_EQ(&AssetBundleNameCache::GetUguiPrefab("UILogin"),
              &AssetBundleNameCache::GetUguiPrefab("UILogin"));
    // Names are the same for every client: one cache serves every thread.
    const std::string* elsewhere = nullptr;
    // The join ends the thread before its result is read, so the pointer needs no lock.
    std::thread([&] { elsewhere = &AssetBundleNameCache::GetUguiPrefab("UILogin"); }).join();
    EXPECT_EQ(elsewhere, &AssetBundleNameCache::GetUguiPrefab("UILogin"));
    EXPECT_EQ(AssetBundleNameCache::GetUguiAtlasEditorFolder("Common"), std::nullopt);
}

}  // namespace
}  // namespace bundlestest
