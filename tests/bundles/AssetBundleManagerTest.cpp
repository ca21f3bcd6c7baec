/*
 * Drives AssetBundleManager end to end against a local HTTP server and folders on disk. A typical
 * test calls Publish to lay out bundles and install a manifest, starts a load, ticks frames until
 * the operation is done, then checks the bundle's text, the reference counts, the log and the
 * requests the server saw. The manager is reached through static calls, so its state is shared by
 * the code on the test's thread, and Publish has to come before the loads that rely on its
 * manifest. Hold and Release keep a download pending so that the state during a fetch can be
 * checked.
 */
#include <thread>

#include <gmock/gmock.h>

#include "engine/archive/AssetBundle.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleLoadLevelOperation.h"
#include "bundles/AssetBundleLoadModelOperation.h"
#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "bundles/LoadedAssetBundle.h"
#include "tests/bundles/BundleFixture.h"

namespace bundlestest {
namespace {

using engine::AssetType;
using testing::ElementsAre;
using testing::HasSubstr;

// The marker text is the only content, so two bundles with different markers can be told apart
// after loading. Calling it again with the same marker must give the same content hash, because
// tests recompute that hash to predict request URLs.
std::vector<uint8_t> Simple(const std::string& marker) {
    return BundleTest::MakeBundle({{"marker.txt", AssetType::Text, marker}});
}

class AssetBundleManagerTest : public BundleTest {
protected:
    // Ticks frames until the operation is done. A timeout is recorded with EXPECT, since ASSERT
    // cannot be used in a function that returns a value, so the caller may get an unfinished
    // operation back. The load also takes a reference that stays until the bundle is unloaded.
    std::shared_ptr<AssetBundleLoadOperation> LoadAndWait(const std::string& name) {
        auto op = AssetBundleManager::LoadBundleAsync(name);
        EXPECT_TRUE(FramesUntil([&] { return op->isDone(); })) << name;
        return op;
    }
    /// Serves a bundle manifest bundle that lists assets/x.unity3d; the bundle as opened, for
    /// its hash and CRC.
    std::unique_ptr<engine::AssetBundle> ServeManifest() {
        // The single entry differs from what the tests publish, so finding assets/x.unity3d in the
        // current manifest proves that this one was installed.
        const std::string json = engine::BundleManifest::ToJson(
            {{"assets/x.unity3d", engine::Hash128(1, 2, 3, 4), {}}}, {});
        const auto bytes = MakeBundle({{"AssetBundleManifest", AssetType::Manifest, json}});
        // The file name matches the Android platform set in the fixture; the manager requests it
        // as /Android and lists the open bundle under the key "Android".
        Write(serverDir() / "Android", bytes);
        return engine::AssetBundle::LoadFromMemory(bytes, "Android");
    }
    static std::string Marker(AssetBundleLoadOperation& op) {
        engine::AssetBundle* bundle = op.assetBundle();
        return bundle != nullptr ? bundle->LoadText("marker.txt").value_or("?") : "<none>";
    }
};

// The three flags of an entry are onServer, builtin and persistent, in that order. The server
// holds all three bundles, so only the recorded hashes can keep the first two from being
// downloaded.
TEST_F(AssetBundleManagerTest, TheHashesDecideWhereEachBundleComesFrom) {
    // Each bundle's current copy lives in one place; stale copies elsewhere hold other bytes.
    Publish({{"assets/persistent.unity3d", Simple("persistent"), {}, true, true, true},
             {"assets/builtin.unity3d", Simple("builtin"), {}, true, true, false},
             {"assets/remote.unity3d", Simple("remote"), {}, true, false, false}});
    // Poison the server's copies of what must not be fetched from it.
    Write(serverDir() / "assets/persistent.unity3d", Simple("wrong"));
    Write(serverDir() / "assets/builtin.unity3d", Simple("wrong"));

    for (const char* name :
         {"assets/persistent.unity3d", "assets/builtin.unity3d", "assets/remote.unity3d"}) {
        auto op = LoadAndWait(name);
        EXPECT_FALSE(op->downloadingError()) << name;
        // The expected marker is cut from the name: "assets/" is 7 characters and the dot of
        // "assets/persistent.unity3d" is at index 17, so substr(7, 10) gives "persistent".
        EXPECT_EQ(Marker(*op), std::string(name).substr(7, std::string(name).find('.') - 7))
            << name;
    }
    const auto hash = HashOf(Simple("remote")).ToString();
    // One request in total: the persistent and builtin bundles were opened locally. The v
    // parameter is the content hash from the manifest.
    EXPECT_THAT(requests(), ElementsAre("/assets/remote.unity3d?v=" + hash));
}

// Publish stores the builtin copy encrypted and under an encrypted path, so this load passes only
// if the manager maps the name and decodes the bytes with the same key. The server has no copy to
// fall back on.
TEST_F(AssetBundleManagerTest, ProtectedBuiltinBundlesAreFetchedUnderTheirScrambledName) {
    Publish({{"assets/ui/login.unity3d", Simple("login"), {}, false, true, false}}, "protect-key");
    EXPECT_FALSE(std::filesystem::exists(builtinDir() / "assets/ui/login.unity3d"));
    auto op = LoadAndWait("assets/ui/login.unity3d");
    EXPECT_FALSE(op->downloadingError());
    EXPECT_EQ(Marker(*op), "login");
    EXPECT_TRUE(requests().empty());
}

// Follows one count through its life: two loads give 2, the first unload leaves 1, the second
// leaves 0. Reaching 0 does not close the bundle; only UnloadUnusedAssets does, and it skips
// bundles still referenced.
TEST_F(AssetBundleManagerTest, ReferenceCountsCloseOnlyInAnUnloadPass) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    auto first = LoadAndWait("assets/a.unity3d");
    auto second = LoadAndWait("assets/a.unity3d");
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 2);
    EXPECT_EQ(requests().size(), 1u) << "the open bundle is shared";

    AssetBundleManager::UnloadAssetBundle("assets/a.unity3d");
    AssetBundleManager::UnloadUnusedAssets();
    EXPECT_THAT(AssetBundleManager::loadedAssetBundleKeys(), ElementsAre("assets/a.unity3d"));
    AssetBundleManager::UnloadAssetBundle("assets/a.unity3d");
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 0);
    EXPECT_THAT(AssetBundleManager::loadedAssetBundleKeys(), ElementsAre("assets/a.unity3d"));
    // One unload too many: the count is already 0, so the call just logs a warning and the bundle
    // stays open until the next pass.
    AssetBundleManager::UnloadAssetBundle("assets/a.unity3d");
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning,
                       "UnloadAssetBundleInternal assets/a.unity3d referencedCount already zero"));
    AssetBundleManager::UnloadUnusedAssets();
    EXPECT_TRUE(AssetBundleManager::loadedAssetBundleKeys().empty());

    // A later load fetches again (from the bundle cache: no new request).
    auto third = LoadAndWait("assets/a.unity3d");
    EXPECT_EQ(Marker(*third), "a");
    EXPECT_EQ(requests().size(), 1u);
}

// The manager's static state belongs to a thread, not to the process. The second thread sees empty
// registries, and its Initialize must not change the URL seen by the first.
TEST_F(AssetBundleManagerTest, AClientOnAnotherThreadHasRegistriesOfItsOwn) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    auto op = LoadAndWait("assets/a.unity3d");
    engine::GameObject* user = engine::GameObject::Create("user");
    ASSERT_NE(AssetBundleReferenceBind::Check(user, "assets/a.unity3d", op), nullptr);
    std::thread([] {
        // The new thread needs a Runtime of its own before it calls the manager.
        engine::Runtime other;
        EXPECT_TRUE(AssetBundleManager::loadedAssetBundleKeys().empty());
        EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 0);
        EXPECT_EQ(AssetBundleManager::remoteDownloadingURL(), "");
        EXPECT_EQ(AssetBundleReferenceBind::Find("assets/a.unity3d"), nullptr);
        AssetBundleManager::Initialize("http://other/", "file://other/");
    }).join();
    // The thread has been joined by now, so these checks run after its Initialize call and would
    // notice a leaked URL or a cleared registry.
    EXPECT_EQ(AssetBundleManager::remoteDownloadingURL(), remoteBase());
    EXPECT_THAT(AssetBundleManager::loadedAssetBundleKeys(), ElementsAre("assets/a.unity3d"));
    EXPECT_EQ(AssetBundleReferenceBind::Find("assets/a.unity3d")->op, op);
    EXPECT_EQ(Marker(*op), "a");
}

// Bundle a depends on b and c. With b already open and c held at the server, a can be seen in the
// state where its own file is open but the load is not complete.
TEST_F(AssetBundleManagerTest, DependenciesAreReferencedAndReportProgress) {
    Publish({{"assets/a.unity3d", Simple("a"), {"assets/b.unity3d", "assets/c.unity3d"}},
             {"assets/b.unity3d", Simple("b")},
             {"assets/c.unity3d", Simple("c")}});
    auto b = LoadAndWait("assets/b.unity3d");
    Hold("c.unity3d");
    auto a = AssetBundleManager::LoadBundleAsync("assets/a.unity3d");
    // One reference comes from the direct load of b and one from a, taken as soon as the load of a
    // is requested.
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/b.unity3d"), 2);
    // Waits for the key of a itself, not for isDone, which cannot become true while c is held.
    ASSERT_TRUE(FramesUntil([] {
        const auto& open = AssetBundleManager::loadedAssetBundleKeys();
        return std::find(open.begin(), open.end(), "assets/a.unity3d") != open.end();
    }));
    EXPECT_FALSE(a->isDone());
    std::optional<std::string> error;
    float process = -1;
    // Returns null although a is open, because a bundle is handed out only when its dependencies
    // are loaded too. The progress of 0.5 matches one of two dependencies being open.
    EXPECT_EQ(AssetBundleManager::GetLoadedAssetBundle("assets/a.unity3d", error, process),
              nullptr);
    EXPECT_FLOAT_EQ(process, 0.5f);
    EXPECT_FLOAT_EQ(a->process(), 0.5f);
    Release();
    ASSERT_TRUE(FramesUntil([&] { return a->isDone(); }));
    EXPECT_FLOAT_EQ(a->process(), 1.0f);

    // Unloading A releases it and each dependency once.
    a->Unload();
    // The counts drop by one each: a from 1 to 0, b from 2 to 1 because its direct load still
    // holds it, and c from 1 to 0.
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 0);
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/b.unity3d"), 1);
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/c.unity3d"), 0);
}

// The missing bundle is in the manifest but not on the server, so its download fails. Both
// dependants finish with that same error text, and a hands out no bundle.
TEST_F(AssetBundleManagerTest, AFailedDependencyIsReportedToEveryDependant) {
    Publish({{"assets/a.unity3d", Simple("a"), {"assets/missing.unity3d"}},
             {"assets/d.unity3d", Simple("d"), {"assets/missing.unity3d"}},
             {"assets/missing.unity3d", Simple("m"), {}, false}});
    auto a = AssetBundleManager::LoadBundleAsync("assets/a.unity3d");
    auto d = AssetBundleManager::LoadBundleAsync("assets/d.unity3d");
    ASSERT_TRUE(FramesUntil([&] { return a->isDone() && d->isDone(); }));
    ASSERT_TRUE(a->downloadingError());
    EXPECT_THAT(*a->downloadingError(), HasSubstr("missing.unity3d"));
    EXPECT_THAT(*a->downloadingError(), HasSubstr("request(www) failed"));
    EXPECT_EQ(d->downloadingError(), a->downloadingError());
    EXPECT_EQ(a->assetBundle(), nullptr);

    // Every ask writes the error line again.
    m_log.Clear();
    EXPECT_TRUE(a->isDone());
    EXPECT_TRUE(a->isDone());
    EXPECT_EQ(m_log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Error, *a->downloadingError() + ": assets/a.unity3d"));
}

// Covers two kinds of bad download: a file cut to its first 40 bytes, and a well-formed bundle
// whose content hash differs from the manifest's. Both must end with an error and no bundle.
TEST_F(AssetBundleManagerTest, CorruptOrTruncatedDownloadsAreRefused) {
    const auto good = Simple("good");
    Publish({{"assets/truncated.unity3d", good}, {"assets/garbage.unity3d", Simple("other")}});
    Write(serverDir() / "assets/truncated.unity3d",
          std::vector<uint8_t>(good.begin(), good.begin() + 40));
    Write(serverDir() / "assets/garbage.unity3d", Simple("not what the manifest says"));
    for (const char* name : {"assets/truncated.unity3d", "assets/garbage.unity3d"}) {
        auto op = LoadAndWait(name);
        ASSERT_TRUE(op->downloadingError()) << name;
        EXPECT_EQ(op->assetBundle(), nullptr);
    }
    // A recorded failure stays for the rest of the run, even once the server is mended.
    Write(serverDir() / "assets/garbage.unity3d", Simple("other"));
    auto again = LoadAndWait("assets/garbage.unity3d");
    EXPECT_TRUE(again->downloadingError());
}

// The persistent hash list still names both files, so the manager picks the disk copy. One file is
// then overwritten with 64 bytes that are no bundle and the other is deleted.
TEST_F(AssetBundleManagerTest, AnOpenFromDiskWithoutABundleFailsWithItsPath) {
    Publish({{"assets/disk.unity3d", Simple("disk"), {}, true, false, true},
             {"assets/gone.unity3d", Simple("gone"), {}, true, false, true}});
    Write(persistentDir() / "assets/disk.unity3d", std::vector<uint8_t>(64, 'x'));
    std::filesystem::remove(persistentDir() / "assets/gone.unity3d");
    for (const char* name : {"assets/disk.unity3d", "assets/gone.unity3d"}) {
        auto op = LoadAndWait(name);
        ASSERT_TRUE(op->downloadingError()) << name;
        // The error is the plain path with no further text, and the good copy on the server is not
        // tried as a fallback.
        EXPECT_EQ(*op->downloadingError(), AssetBundleManager::GetPersistentDataPath(name));
    }
    EXPECT_TRUE(requests().empty()) << "opened from disk only";
}

TEST_F(AssetBundleManagerTest, TheManifestAskedAgainJoinsTheOneFetchOrTheOpenBundle) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    auto bundle = ServeManifest();
    // Both calls are made before any frame runs, so the second finds the first fetch still pending
    // and joins it: one download key for two operations.
    auto first = AssetBundleManager::LoadManifestAsync(bundle->contentHash(), bundle->crc());
    auto second = AssetBundleManager::LoadManifestAsync(bundle->contentHash(), bundle->crc());
    EXPECT_EQ(AssetBundleManager::downloadingInfoKeys().size(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return first->isDone() && second->isDone(); }));
    // Asked again once open: a reference on the open bundle, no new fetch.
    auto third = AssetBundleManager::LoadManifestAsync(bundle->contentHash(), bundle->crc());
    EXPECT_TRUE(AssetBundleManager::downloadingInfoKeys().empty());
    EXPECT_THAT(AssetBundleManager::loadedAssetBundleKeys(), ElementsAre("Android"));
    // Three operations hold one reference each, although the server was asked once.
    EXPECT_EQ(AssetBundleManager::ReferencedCount("Android"), 3);
    EXPECT_EQ(requests().size(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return third->isDone(); }));
    // Each operation gives back its own reference, taking the count from 3 to 0, so that the next
    // pass can close the bundle.
    for (const auto& op : {first, second, third}) {
        EXPECT_TRUE(op->Unload());
    }
    AssetBundleManager::UnloadUnusedAssets();
    EXPECT_TRUE(AssetBundleManager::loadedAssetBundleKeys().empty());
    AssetBundleManager::UnloadUnusedAssets();
}

// An unknown name only logs an error: no download starts, and the operation gets neither a result
// nor an error of its own. Code that waits on isDone alone would wait forever.
TEST_F(AssetBundleManagerTest, UnknownNamesStartNothingAndNeverComplete) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    auto op = AssetBundleManager::LoadBundleAsync("assets/unknown.unity3d");
    // A fixed number of frames is used because FramesUntil would spend at least ten seconds on a
    // condition that never comes true.
    Frames(20);
    EXPECT_FALSE(op->isDone());
    EXPECT_FALSE(op->downloadingError());
    EXPECT_TRUE(AssetBundleManager::downloadingInfoKeys().empty());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               "Invalid asset bundle name: assets/unknown.unity3d"));
}

// Unload is called while the download is still held, before the bundle is registered as open. The
// request is not remembered, so the finished load still ends with a count of 1.
TEST_F(AssetBundleManagerTest, AnUnloadDuringTheFetchIsLost) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    Hold("a.unity3d");
    auto op = AssetBundleManager::LoadBundleAsync("assets/a.unity3d");
    AssetBundleManager::UnloadAssetBundle("assets/a.unity3d");
    Release();
    ASSERT_TRUE(FramesUntil([&] { return op->isDone(); }));
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 1);
}

// Steps through an asset load frame by frame. The bundle is opened first so that no download time
// blurs the count.
TEST_F(AssetBundleManagerTest, AssetOperationsStartTheirLoadAfterTheNextUpdate) {
    Publish({{"assets/a.unity3d",
              MakeBundle({{"Panel.json", AssetType::Template, R"({"name": "Panel"})"}})}});
    LoadAndWait("assets/a.unity3d");
    auto op = AssetBundleManager::LoadAssetAsync("assets/a.unity3d", "Panel", AssetType::Template);
    EXPECT_FALSE(op->isDone()) << "not done in the frame it is created";
    EXPECT_FLOAT_EQ(op->process(), 0.0f);
    // Called for its effect: asking for the bundle lets the operation see that it is loaded, which
    // moves process from 0.0 to 0.6.
    op->assetBundle();
    EXPECT_FLOAT_EQ(op->process(), 0.6f) << "bundle loaded, asset load not started";
    // The first frame starts the asset load and the second sees it finished, so the operation
    // needs two frames even with the bundle already open.
    Frames(1);
    EXPECT_FALSE(op->isDone()) << "the asset load started in this frame";
    Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->process(), 1.0f);
    auto asset = std::dynamic_pointer_cast<engine::TemplateAsset>(op->GetAsset());
    ASSERT_TRUE(asset);
    // The asset was asked for as "Panel", without an extension, but it keeps its full name from
    // the bundle.
    EXPECT_EQ(asset->name(), "Panel.json");

    // The count was 2, one from LoadAndWait and one from this operation. The first Unload returns
    // true and leaves 1; the second returns false and must not take the other holder's reference.
    EXPECT_TRUE(op->Unload());
    EXPECT_FALSE(op->Unload());
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/a.unity3d"), 1) << "released once";
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(AssetBundleManager::progressingOperationCount(), 0u);
}

// A successful asset operation leaves the update list, but one whose bundle failed is still
// counted there three frames after it is done.
TEST_F(AssetBundleManagerTest, AFailedAssetOperationStaysInTheUpdateList) {
    Publish({{"assets/missing.unity3d", Simple("m"), {}, false}});
    auto op = AssetBundleManager::LoadAssetAsync("assets/missing.unity3d", "x", AssetType::Text);
    ASSERT_TRUE(FramesUntil([&] { return op->isDone(); }));
    Frames(3);
    EXPECT_EQ(AssetBundleManager::progressingOperationCount(), 1u);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               *op->downloadingError() + ": assets/missing.unity3d asset=x"));
}

TEST_F(AssetBundleManagerTest, ModelOperationsApplyTheirMaterial) {
    // The renderer sits on the child "Body", not on the root, so the material has to be applied by
    // searching the children.
    const std::string model =
        R"({"name": "Hero", "children": [{"name": "Body", "components": [{"type": "Renderer"}]}]})";
    Publish({{"assets/models.unity3d",
              MakeBundle(
                  {{"Hero.json", AssetType::Template, model},
                   {"Bare.json", AssetType::Template, R"({"name": "Bare"})"},
                   {"gold.mat", AssetType::Material, R"({"shader": "Lit", "properties": {}})"}})}});
    auto withMat = AssetBundleManager::LoadModelAsync("assets/models.unity3d", "Hero", "gold");
    ASSERT_TRUE(FramesUntil([&] { return withMat->isDone(); }));
    engine::GameObject* hero = withMat->Instantiate();
    ASSERT_NE(hero, nullptr);
    auto* renderer = hero->GetComponentInChildren<engine::Renderer>(true);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->sharedMaterial());
    EXPECT_EQ(renderer->sharedMaterial()->shaderName(), "Lit");

    // A model without a renderer is still instantiated; the material has nowhere to go and only a
    // warning is logged.
    auto bare = AssetBundleManager::LoadModelAsync("assets/models.unity3d", "Bare", "gold");
    ASSERT_TRUE(FramesUntil([&] { return bare->isDone(); }));
    EXPECT_NE(bare->Instantiate(), nullptr);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning,
                       "AssetBundle assets/models.unity3d model Bare not has render component"));

    // A missing material is not a failure: the operation completes, warns, and the model can still
    // be created.
    auto noMat = AssetBundleManager::LoadModelAsync("assets/models.unity3d", "Hero", "silver");
    ASSERT_TRUE(FramesUntil([&] { return noMat->isDone(); }));
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "AssetBundle assets/models.unity3d not contain mat silver"));
    EXPECT_NE(noMat->Instantiate(), nullptr);

    // A missing model is a failure: the operation is done but carries an error, and Instantiate
    // returns null.
    auto missing = AssetBundleManager::LoadModelAsync("assets/models.unity3d", "Ghost", "");
    ASSERT_TRUE(FramesUntil([&] { return missing->isDone(); }));
    EXPECT_EQ(missing->downloadingError(), "not contain model Ghost");
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "AssetBundle assets/models.unity3d not contain model Ghost"));
    EXPECT_EQ(missing->Instantiate(), nullptr);
}

// No frame runs between the request and Instantiate, so the model cannot be ready. The call
// returns null with a warning instead of waiting.
TEST_F(AssetBundleManagerTest, ModelNotYetLoadedIsNotInstantiated) {
    Publish({{"assets/models.unity3d",
              MakeBundle({{"Bare.json", AssetType::Template, R"({"name": "Bare"})"}})}});
    auto op = AssetBundleManager::LoadModelAsync("assets/models.unity3d", "Bare", "");
    EXPECT_EQ(op->Instantiate(), nullptr);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "AssetBundle assets/models.unity3d model Bare is not load done"));
}

// Loads a scene out of a bundle and checks that it became the active scene with its objects
// created. LoadLevelSync then takes just the scene name, with the scene's bundle already open.
TEST_F(AssetBundleManagerTest, LevelOperationsLoadScenesFromBundles) {
    const std::string scene = R"({"objects": [{"name": "Ground"}, {"name": "Sky"}]})";
    Publish(
        {{"assets/scenes/town.unity3d", MakeBundle({{"Town.scene", AssetType::Scene, scene}})}});
    auto op = AssetBundleManager::LoadLevelAsync("assets/scenes/town.unity3d", "Town", false);
    ASSERT_TRUE(FramesUntil([&] { return op->isDone(); }));
    EXPECT_FLOAT_EQ(op->process(), 1.0f);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Town");
    EXPECT_NE(engine::GameObject::Find("Ground"), nullptr);
    EXPECT_TRUE(AssetBundleManager::LoadLevelSync("Town"));
}

TEST_F(AssetBundleManagerTest, ManifestOperationSetsTheCurrentManifest) {
    Publish({{"assets/a.unity3d", Simple("a")}});
    auto bundle = ServeManifest();
    auto op = AssetBundleManager::LoadManifestAsync(bundle->contentHash(), bundle->crc());
    ASSERT_TRUE(FramesUntil([&] { return op->isDone(); }));
    // The manifest is checked one frame after the operation reports done, which gives the manager
    // another update.
    Frames(1);
    ASSERT_TRUE(AssetBundleManager::curAssetBundleManifest());
    // Publish had installed a manifest that lists assets/a.unity3d, so this list shows it was
    // replaced rather than extended.
    EXPECT_THAT(AssetBundleManager::curAssetBundleManifest()->GetAllAssetBundles(),
                ElementsAre("assets/x.unity3d"));
    EXPECT_THAT(requests(), ElementsAre("/Android?v=" + bundle->contentHash().ToString()));
    op->Unload();
    AssetBundleManager::UnloadUnusedAssets();
    // Opened without unloading its objects: the manifest outlives its bundle.
    EXPECT_FALSE(AssetBundleManager::curAssetBundleManifest()->isRetired());
}

// Checks the strings built for folders and URLs. A platform without a folder gives no value and
// logs an error.
TEST_F(AssetBundleManagerTest, PathsAndPlatformFolders) {
    const std::pair<engine::RuntimePlatform, const char*> folders[] = {
        {engine::RuntimePlatform::Android, "Android"},
        {engine::RuntimePlatform::IPhonePlayer, "iOS"},
        {engine::RuntimePlatform::WindowsPlayer, "Windows"},
        {engine::RuntimePlatform::OSXPlayer, "OSX"},
    };
    for (const auto& [platform, folder] : folders) {
        EXPECT_EQ(AssetBundleManager::GetPlatformFolder(platform), folder);
    }
    EXPECT_EQ(AssetBundleManager::GetPlatformFolder(engine::RuntimePlatform::LinuxPlayer),
              std::nullopt);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error, "GetPlatformFolder: LinuxPlayer"));

    const std::string url = AssetBundleManager::GetAppDataPath(true);
    EXPECT_EQ(url, "jar:file://" + builtinDir().string() + "!/assets/");
    EXPECT_EQ(AssetBundleManager::GetAppDataPath(false), builtinDir().string() + "!/assets/");
    // Replaces the fixture's server address with a fixed one so that the full URLs can be
    // compared. Nothing is downloaded here.
    AssetBundleManager::Initialize("http://host/veldor2020/3/Android/", url);
    // The hash is written as 32 hex digits, so the last part, 255, shows up as ff at the end.
    EXPECT_EQ(
        AssetBundleManager::GetRemoteDownloadUrl("assets/a.unity3d", engine::Hash128(0, 0, 0, 255)),
        "http://host/veldor2020/3/Android/assets/a.unity3d?v=000000000000000000000000000000ff");
    // The t value is matched by shape only: a 6 followed by exactly ten digits.
    EXPECT_THAT(
        AssetBundleManager::GetRemoteDownloadUrlRealtime("res_version"),
        testing::MatchesRegex("http://host/veldor2020/3/Android/res_version\\?t=6[0-9]{10}"));
    EXPECT_EQ(AssetBundleManager::GetPersistentDataPath("assets/res_persistent_hash"),
              persistentDir().string() + "/assets/res_persistent_hash");
}

// The order given to SetVariants is the order of preference. With "sd" before "hd", a request for
// the hd bundle goes to the sd one.
TEST_F(AssetBundleManagerTest, VariantsRemapToTheMostPreferred) {
    std::vector<engine::BundleManifestEntry> entries = {
        {"assets/hero.hd.unity3d", engine::Hash128(1, 0, 0, 0), {}},
        {"assets/hero.sd.unity3d", engine::Hash128(2, 0, 0, 0), {}},
        {"assets/hero.xx.unity3d", engine::Hash128(3, 0, 0, 0), {}},
        {"assets/plain.unity3d", engine::Hash128(4, 0, 0, 0), {}},
    };
    auto manifest = engine::BundleManifest::Parse(
        engine::BundleManifest::ToJson(entries, {"assets/hero.hd.unity3d", "assets/hero.sd.unity3d",
                                                 "assets/hero.xx.unity3d"}),
        "Android");
    ASSERT_TRUE(manifest);
    AssetBundleManager::SetManifest(manifest);
    AssetBundleManager::SetVariants(std::vector<std::string>{"sd", "hd"});
    EXPECT_EQ(AssetBundleManager::RemapVariantName("assets/hero.hd.unity3d"),
              "assets/hero.sd.unity3d");
    // "xx" is not among the chosen variants, yet the name still moves to the preferred sibling. A
    // bundle outside the variant list, such as plain, keeps its name.
    EXPECT_EQ(AssetBundleManager::RemapVariantName("assets/hero.xx.unity3d"),
              "assets/hero.sd.unity3d");
    EXPECT_EQ(AssetBundleManager::RemapVariantName("assets/plain.unity3d"), "assets/plain.unity3d");
    // When no sibling matches a chosen variant, the requested name is returned unchanged.
    AssetBundleManager::SetVariants(std::vector<std::string>{"none"});
    EXPECT_EQ(AssetBundleManager::RemapVariantName("assets/hero.hd.unity3d"),
              "assets/hero.hd.unity3d");
}

}  // namespace
}  // namespace bundlestest
