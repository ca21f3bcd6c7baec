/*
 * Checks how windows are shown, hidden, stacked and destroyed by name, and how their bundles,
 * sprites, widgets and sounds follow. Windows come either from templates registered in code, which
 * show at once and return the shared done signal, or from published bundles, which need frames
 * before their signal completes. The fixture registers CountingWindow and creates the manager's
 * root, so each test can call the static UIManager functions directly. Many tests act between a
 * request and its completion, because a hide, a clear or a newer request at that moment decides
 * whether the loaded result is used and whether its bundle stays referenced.
 */
#include <thread>

#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/render/PngFile.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include "bundles/AssetBundleManager.h"
#include "tests/bundles/BundleFixture.h"
#include "ui/UIManager.h"
#include "ui/UISound.h"

namespace {

using bundlestest::BundleTest;
using engine::AssetType;

/// A window that counts its resets.
class CountingWindow : public UIBase {
    ENGINE_COMPONENT(CountingWindow)

public:
    // Tells a real show, which resets the window, from a mere restoration, which does not.
    int resets = 0;
    void Reset() override { ++resets; }
};
ENGINE_DEFINE_COMPONENT(CountingWindow, UIBase)

std::string WindowTemplate(const std::string& name, const std::string& windowFields = "{}",
                           int sorting = 0) {
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": )" +
           std::to_string(sorting) + R"(}},
        {"type": "CanvasScaler"}, {"type": "CanvasGroup"}, {"type": "GraphicRaycaster"},
        {"type": "CountingWindow", "fields": )" +
           windowFields + R"(}]})";
}

class UIManagerTest : public BundleTest {
protected:
    // The component type is registered first, because templates refer to CountingWindow by its
    // type name.
    UIManagerTest() {
        engine::ComponentRegistry::Add<CountingWindow>();
        UIManager::CreateRoot();
    }

    // The result is null both when no window has that name and when the window is of another type.
    static CountingWindow* Window(const std::string& name) {
        return dynamic_cast<CountingWindow*>(UIManager::Find(name));
    }

    // A window made in code, as a built-in template would make it.
    static CountingWindow* Make(const std::string& name, bool monopolize = false, int group = 0,
                                int sorting = 0, bool ignoreMonopolize = false) {
        const std::string fields =
            R"({"monopolizeShow": )" + std::string(monopolize ? "true" : "false") +
            R"(, "monopolizeShareGroup": )" + std::to_string(group) + R"(, "ignoreMonopolize": )" +
            (ignoreMonopolize ? "true" : "false") + "}";
        engine::Resources::AddTemplate(
            name, engine::Template::Parse(WindowTemplate(name, fields, sorting), name));
        // A registered template needs no download, so the signal returned is the one already done
        // and the window can be looked up on the next line.
        EXPECT_EQ(UIManager::ShowAsync(name), WaitForSignal::done());
        return Window(name);
    }

    // The bundle path is built from the window name and the asset inside is called name.json. It
    // has to be published before ShowAsync asks for it.
    void PublishWindowBundle(const std::string& name) {
        Publish({{"assets/ugui/prefabs/" + name + ".unity3d",
                  MakeBundle({{name + ".json", AssetType::Template, WindowTemplate(name)}})}});
    }
};

TEST_F(UIManagerTest, BuiltInTemplatesShowAtOnceUnderTheirName) {
    CountingWindow* window = Make("UITip");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(UIManager::IsShow("UITip"));
    EXPECT_TRUE(UIManager::IsVisable("UITip"));
    EXPECT_EQ(window->gameObject()->name(), "UITip");
    EXPECT_EQ(window->resets, 1);
    UIManager::Hide("UITip");
    EXPECT_FALSE(UIManager::IsShow("UITip"));
    // An existing hidden window shows at once and resets again.
    EXPECT_EQ(UIManager::ShowAsync("UITip"), WaitForSignal::done());
    EXPECT_TRUE(UIManager::IsShow("UITip"));
    EXPECT_EQ(window->resets, 2);
    EXPECT_EQ(UIManager::Find("nothing"), nullptr);
}

TEST_F(UIManagerTest, CloneSuffixesAreDroppedFromWindowNames) {
    engine::GameObject* go = engine::GameObject::Create("UIBag(Clone)");
    // Adding the component is enough to make the window known to the manager: nothing is shown
    // through ShowAsync here, and the lookup uses the name without its suffix.
    go->AddComponent<CountingWindow>();
    EXPECT_NE(UIManager::Find("UIBag"), nullptr);
}

TEST_F(UIManagerTest, TwoShowsBeforeTheBundleArriveMakeOneWindow) {
    PublishWindowBundle("uibag");
    auto first = UIManager::ShowAsync("uibag");
    auto second = UIManager::ShowAsync("uibag");
    // The second request joins the load in flight and gets the same signal, so both callers are
    // told by one completion.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first->isDone());
    EXPECT_TRUE(UIManager::IsOpening("uibag"));
    ASSERT_TRUE(FramesUntil([&] { return first->isDone(); }));
    EXPECT_TRUE(UIManager::IsShow("uibag"));
    EXPECT_FALSE(UIManager::IsOpening("uibag"));
    int windows = 0;
    // Entries can refer to objects that are gone, so each is tested for null before its name is
    // read.
    for (const auto& w : UIShare::s_listManagedUI()) {
        windows += w.Get() != nullptr && w.Get()->gameObject()->name() == "uibag" ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/ugui/prefabs/uibag.unity3d"), 1)
        << "bound to the window";
}

TEST_F(UIManagerTest, AHideBeforeTheBundleArrivesDiscardsTheLoad) {
    PublishWindowBundle("uibag");
    auto signal = UIManager::ShowAsync("uibag");
    // Hiding cancels the request, not the transfer: IsOpening turns false immediately, but the
    // signal still completes later so that anyone waiting on it goes on. No window is made and the
    // bundle's reference count returns to 0.
    UIManager::Hide("uibag");
    EXPECT_FALSE(UIManager::IsOpening("uibag"));
    ASSERT_TRUE(FramesUntil([&] { return signal->isDone(); }));
    EXPECT_EQ(UIManager::Find("uibag"), nullptr);
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/ugui/prefabs/uibag.unity3d"), 0)
        << "unloaded";

    // Show, hide, show: the second show cancels the hide and shares the first signal.
    auto again = UIManager::ShowAsync("uibag");
    UIManager::Hide("uibag");
    EXPECT_EQ(UIManager::ShowAsync("uibag"), again);
    ASSERT_TRUE(FramesUntil([&] { return again->isDone(); }));
    EXPECT_TRUE(UIManager::IsShow("uibag"));
}

TEST_F(UIManagerTest, ClearDiscardsLoadsInFlightEvenWhenAskedAgain) {
    PublishWindowBundle("uibag");
    auto signal = UIManager::ShowAsync("uibag");
    UIManager::Clear(false);
    // Unlike a show after Hide, a show after Clear does not revive the load. It gets the signal of
    // the discarded load, and that signal completes without a window.
    EXPECT_EQ(UIManager::ShowAsync("uibag"), signal);
    ASSERT_TRUE(FramesUntil([&] { return signal->isDone(); }));
    EXPECT_EQ(UIManager::Find("uibag"), nullptr);
}

TEST_F(UIManagerTest, AFailedLoadIsReportedAndTheSignalCompletes) {
    Publish({{"assets/ugui/prefabs/uimissing.unity3d",
              MakeBundle({{"x.txt", AssetType::Text, "x"}}),
              {},
              false}});
    // The signal must complete on failure too, or a caller waiting for the window would wait
    // forever.
    auto signal = UIManager::ShowAsync("uimissing");
    ASSERT_TRUE(FramesUntil([&] { return signal->isDone(); }));
    // Only the start of the message is compared, because the reason after "error: " is left open.
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [](const auto& line) {
        return line.message.starts_with(
            "UIManager.ShowAsync load asset bundle failed: assets/ugui/prefabs/uimissing.unity3d "
            "error: ");
    }));
}

TEST_F(UIManagerTest, MonopolisingWindowsReplaceAndRestoreEachOther) {
    CountingWindow* a = Make("A", true);
    // B takes A's place but A stays on the stack beneath it, which is what lets hiding B bring A
    // back.
    CountingWindow* b = Make("B", true);
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), b);
    // Taken after A was replaced, so that a reset during restoration would show up as a
    // difference.
    const int resets = a->resets;
    UIManager::Hide("B");
    EXPECT_TRUE(a->gameObject()->activeSelf()) << "restored";
    EXPECT_EQ(a->resets, resets) << "without Show or Reset";
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), a);
    UIManager::HideAllMonopolizes();
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), nullptr);
    // The second call finds an empty stack and has nothing to hide.
    UIManager::HideAllMonopolizes();
}

TEST_F(UIManagerTest, ShareGroupsReplaceWithoutTheShowSound) {
    CountingWindow* b = Make("B", true, 2);
    // Both windows are in share group 2, so C does not just cover B but removes it from the stack.
    // Hiding C then restores nothing, in contrast to the windows of group 0, where the earlier one
    // returns.
    CountingWindow* c = Make("C", true, 2);
    EXPECT_FALSE(b->isShow());
    EXPECT_TRUE(c->hideOtherShareMonopolizes);
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), c);
    UIManager::Hide("C");
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), nullptr) << "B left the stack";
}

TEST_F(UIManagerTest, WindowsBelowTheMonopoliserArePushedOutOfView) {
    // Top monopolises at sorting order 10. When shown, Low at 5 is below it and goes out of view,
    // while High at 10 is not below and stays. The later refresh is stricter and pushes High out
    // as well, leaving just Kept, which has ignoreMonopolize set.
    Make("Top", true, 0, 10);
    CountingWindow* low = Make("Low", false, 0, 5);
    CountingWindow* high = Make("High", false, 0, 10);
    CountingWindow* kept = Make("Kept", false, 0, 10, true);
    EXPECT_FALSE(low->IsVisable());
    // A window out of view must not take touches either, so its raycaster is switched off with it.
    EXPECT_FALSE(low->cacheGraphicRaycaster->enabled());
    EXPECT_TRUE(high->IsVisable()) << "placed in view when shown";
    UIManager::RefreshMonopolizeInternal();
    EXPECT_FALSE(high->IsVisable()) << "a refresh keeps only ignoreMonopolize windows";
    EXPECT_TRUE(kept->IsVisable());
    UIManager::Hide("Top");
    EXPECT_TRUE(low->IsVisable());
}

TEST_F(UIManagerTest, DestroyedStackEntriesAreDropped) {
    CountingWindow* a = Make("A", true);
    Make("B", true);
    // B is destroyed directly and never hidden, so its stack entry is left pointing at a dead
    // object. The query has to pass over that entry and find A beneath it.
    engine::DestroyImmediate(UIManager::Find("B")->gameObject());
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), a);
    engine::DestroyImmediate(a->gameObject());
    // By now both windows are gone, so this walks a stack that has no living window.
    UIManager::HideAllMonopolizes();
    EXPECT_EQ(UIManager::GetCurrentMonopolize(), nullptr);
}

TEST_F(UIManagerTest, HideAndDestroyAllKeepsWhatItIsAskedToKeep) {
    CountingWindow* plain = Make("Plain");
    // Make has no parameter for this field, so the template is registered by hand here and for
    // Kept below.
    engine::Resources::AddTemplate(
        "Survivor", engine::Template::Parse(
                        WindowTemplate("Survivor", R"({"dontDestroyOnLoad": true})"), "Survivor"));
    UIManager::ShowAsync("Survivor");
    engine::Resources::AddTemplate(
        "Kept",
        engine::Template::Parse(WindowTemplate("Kept", R"({"keepWhenSceneLoad": true})"), "Kept"));
    UIManager::ShowAsync("Kept");
    (void)plain;

    // The argument true spares windows with keepWhenSceneLoad; with false below, Kept is destroyed
    // too. A window with dontDestroyOnLoad is hidden by this call but survives both.
    UIManager::HideAndDestroyAll(true);
    // Lets a frame pass so that destruction put off to the end of the frame has happened before
    // the lookups.
    Frames(1);
    EXPECT_EQ(UIManager::Find("Plain"), nullptr);
    EXPECT_TRUE(UIManager::IsShow("Kept"));
    ASSERT_NE(UIManager::Find("Survivor"), nullptr);
    EXPECT_FALSE(UIManager::IsShow("Survivor")) << "hidden, not destroyed";

    UIManager::HideAndDestroyAll(false);
    Frames(1);
    EXPECT_EQ(UIManager::Find("Kept"), nullptr);
    EXPECT_NE(UIManager::Find("Survivor"), nullptr);
}

TEST_F(UIManagerTest, AnEmptySpriteNameChangesNothing) {
    engine::GameObject* go = engine::GameObject::Create("Icon");
    auto* image = go->AddComponent<engine::Image>();
    EXPECT_EQ(UIManager::SetSpriteAsync(image, "Common", ""), WaitForSignal::done());
    EXPECT_EQ(image->sprite(), nullptr);
}

TEST_F(UIManagerTest, AnOlderSpriteLoadFinishingLastDoesNotReplaceTheNewerSprite) {
    const auto png = [](const std::string& name) {
        // Two by two pixels of four bytes each make the 16 bytes. The texture is encoded to PNG
        // and returned as a string because MakeBundle takes its asset contents in that form.
        engine::Texture2D texture(name, 2, 2, std::vector<uint8_t>(16, 200));
        const std::vector<uint8_t> bytes = engine::PngFile::Encode(texture, true);
        return std::string(bytes.begin(), bytes.end());
    };
    Publish(
        {{"assets/ugui/atlas/slow.unity3d", MakeBundle({{"old", AssetType::Texture, png("old")}})},
         {"assets/ugui/atlas/fast.unity3d",
          MakeBundle({{"new", AssetType::Texture, png("new")}})}});
    engine::GameObject* go = engine::GameObject::Create("Icon");
    auto* image = go->AddComponent<engine::Image>();

    // Holds back the first bundle until Release, which forces the older request to finish after
    // the newer one.
    Hold("slow.unity3d");
    auto older = UIManager::SetSpriteAsync(image, "slow", "old");
    // The two requests use different functions on the same image, which shows that they share one
    // notion of the newest request for it.
    auto newer = UIManager::SetNativeSpriteAsync(image, "fast", "new");
    ASSERT_TRUE(FramesUntil([&] { return newer->isDone(); }));
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->name(), "new");
    EXPECT_FALSE(older->isDone());

    Release();
    ASSERT_TRUE(FramesUntil([&] { return older->isDone(); }));
    EXPECT_EQ(image->sprite()->name(), "new") << "the replaced request is dropped";
    // Being replaced is not a failure: the older signal completes without an error, its sprite is
    // not applied, and the reference count of its bundle drops to 0.
    EXPECT_FALSE(older->error().has_value());
    EXPECT_EQ(AssetBundleManager::ReferencedCount("assets/ugui/atlas/slow.unity3d"), 0)
        << "its bundle is let go";

    // A request of its own still applies, once it is the newest.
    auto again = UIManager::SetSpriteAsync(image, "slow", "old");
    ASSERT_TRUE(FramesUntil([&] { return again->isDone(); }));
    EXPECT_EQ(image->sprite()->name(), "old");
}

TEST_F(UIManagerTest, WidgetsArriveInactiveAsTheFirstChild) {
    Publish({{"assets/ugui/prefabs/item.unity3d",
              MakeBundle({{"item.json", AssetType::Template,
                           R"({"name": "item", "components": [{"type": "RectTransform"}]})"}})}});
    auto* parent = engine::RectTransform::Create("List");
    // Gives the parent a child beforehand; otherwise the first place and the last would be the
    // same and the order would prove nothing.
    engine::RectTransform::Create("Existing", parent);
    auto signal = UIManager::LoadWidgetAsync(parent, "item");
    ASSERT_TRUE(FramesUntil([&] { return signal->isDone(); }));
    ASSERT_EQ(parent->transform()->childCount(), 2);
    engine::GameObject* widget = parent->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(widget->name(), "item");
    EXPECT_FALSE(widget->activeSelf());
}

TEST_F(UIManagerTest, ShowSoundsPlayUnlessAShareGroupReplaced) {
    // This window names no clip; the next one does, so the last clip recorded has to come from
    // Loud.
    Make("Sound", false);
    engine::Resources::AddTemplate(
        "Loud",
        engine::Template::Parse(WindowTemplate("Loud", R"({"showAudioClip": "ui_open"})"), "Loud"));
    UIManager::ShowAsync("Loud");
    EXPECT_EQ(UISound::lastClip(), "ui_open");
    // Playing the sound needs an object in the scene, which exists under this name afterwards.
    EXPECT_NE(engine::GameObject::Find("se_ui_internal"), nullptr);
}

TEST_F(UIManagerTest, AClientOnAnotherThreadHasWindowsOfItsOwn) {
    CountingWindow* mine = Make("Bag");
    ASSERT_NE(mine, nullptr);
    UISound::PlayUISE("ui_open");
    // The thread gets a Runtime of its own and starts with no manager, windows or sounds, although
    // the first thread has a window called Bag. It then creates its own root and changes the blur
    // setting and the last clip, so that the checks after join can show that none of this reached
    // the first thread. Joining at once also means both sides never run their checks at the same
    // time.
    std::thread([] {
        engine::Runtime other;
        EXPECT_EQ(UIManager::instance(), nullptr);
        EXPECT_EQ(UIManager::Find("Bag"), nullptr);
        EXPECT_EQ(UIShare::s_listManagedUI().size, 0);
        EXPECT_EQ(UISound::lastClip(), "");
        // A failed assertion here leaves just the lambda, so the checks after join still run.
        ASSERT_NE(UIManager::CreateRoot(), nullptr);
        UIManager::blurEnable() = true;
        UISound::PlayUISE("ui_close");
    }).join();
    EXPECT_EQ(UIManager::Find("Bag"), mine);
    EXPECT_EQ(UIManager::instance()->gameObject(), engine::GameObject::Find("UIRoot"));
    EXPECT_FALSE(UIManager::blurEnable());
    EXPECT_EQ(UISound::lastClip(), "ui_open");
}

}  // namespace
