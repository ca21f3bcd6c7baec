/*
 * Runs head-info panels against two small atlases that the fixture publishes, one with logos and
 * one with skill icons. Panels come from the floating-text manager's pool, so making the first one
 * also brings the manager into being, and the pooling and fight-mode tests then act on that shared
 * manager. Icon and logo loads are asynchronous: a test asks for names, runs frames until the
 * atlas is open, and then reads positions and sprites back from the panel. Parked parts are moved
 * to a far position instead of being destroyed, and the checks for visible icons rest on that. The
 * remaining tests drive a panel from a script and sample pixels of a rendered health bar.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/app/Files.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Snapshot.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "tests/support/TempDir.h"
#include "tests/ui/SpriteAtlasFixture.h"
#include "ui/ImageAnimation.h"
#include "ui/UIFloatManager.h"
#include "ui/UIHeadInfo.h"

namespace {

/// Panels from the built-in template, with the logo and skill-icon atlases on the server.
class UIHeadInfoTest : public atlastest::SpriteAtlasTest {
protected:
    // Seven icons are two more than one row holds, so the layout test reaches a second row.
    // Publishing in the constructor puts both atlases on the server before a test body can ask for
    // them.
    UIHeadInfoTest() {
        std::vector<atlastest::AtlasSprite> icons;
        for (int i = 1; i <= 7; ++i) {
            icons.push_back({"buff" + std::to_string(i), 10 + i, 8});
        }
        Publish({{UIHeadInfo::LogoAbName, Atlas({{"vip_1", 21, 9}, {"vip_2", 22, 9}})},
                 {UIHeadInfo::BuffAbName, Atlas(icons)}});
    }

    /// A panel from the pool of the floating-text manager (made from its built-in template
    /// at the first call).
    static UIHeadInfo* MakePanel() {
        // Only the first call in a test instantiates the template; later calls find the manager
        // through existing(). A template that fails to load is recorded as a failure but does not
        // stop the helper, so callers still check the returned panel for null.
        if (UIFloatManager::existing() == nullptr) {
            const auto source = engine::Resources::LoadTemplate("UIFloatManager");
            EXPECT_NE(source, nullptr);
            if (source != nullptr) {
                engine::Instantiate(*source);
            }
        }
        // Null asks the pool for a panel rather than switching an existing one, and false asks for
        // normal mode, not fight mode.
        return UIFloatManager::NewHeadInfo(nullptr, false);
    }
    static glm::vec3 At(const engine::RectTransform* node) {
        return node->transform()->localPosition();
    }
    /// Lays the icons out and waits for the skill atlas when it is not open yet.
    void Buffs(UIHeadInfo* panel, const std::string& names) {
        // The request goes out before the wait, because it is what starts the atlas loading;
        // waiting first would run until FramesUntil gives up.
        panel->LoadBuffs(names);
        ASSERT_TRUE(FramesUntil([] {
            std::optional<std::string> error;
            float process = 0;
            return AssetBundleManager::GetLoadedAssetBundle(UIHeadInfo::BuffAbName, error,
                                                            process) != nullptr;
        }));
        // An open atlas does not yet mean laid-out icons, so two further frames let the waiting
        // request finish its work.
        Frames(2);
    }
    // Returns the sprite names of the icons that are not parked, in image order. A shown icon
    // without a sprite contributes an empty string, so a name the atlas lacks still counts as a
    // slot.
    static std::vector<std::string> Shown(const UIHeadInfo* panel) {
        std::vector<std::string> shown;
        for (const auto& handle : panel->buffImages()) {
            const engine::Image* image = handle.Get();
            // Parked icons sit at x = kParked, so a smaller x is enough to tell that an icon is in
            // use.
            if (image->transform()->localPosition().x < UIHeadInfo::kParked) {
                shown.push_back(image->spriteName());
            }
        }
        return shown;
    }
};

TEST_F(UIHeadInfoTest, TheTemplateGivesEveryPart) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->textNameTitle.Get(), nullptr);
    EXPECT_NE(panel->imageHp.Get(), nullptr);
    EXPECT_NE(panel->imageHp2.Get(), nullptr);
    EXPECT_NE(panel->imageMp.Get(), nullptr);
    EXPECT_NE(panel->aniLogos.Get(), nullptr);
    EXPECT_NE(panel->aniStatus.Get(), nullptr);
    // The root is the panel's own RectTransform, not a child, so moving transRoot moves the whole
    // panel.
    EXPECT_EQ(panel->transRoot.Get(), panel->gameObject()->GetComponent<engine::RectTransform>());
    for (const auto* part : {&panel->transName, &panel->transLogos, &panel->transHpBg,
                             &panel->transHpFront, &panel->transHpFront2, &panel->transMpBg,
                             &panel->transMpFront, &panel->transBuffs, &panel->transStatus}) {
        EXPECT_NE(part->Get(), nullptr);
    }
    // The icon layout depends on this size: the height of 30 gives the icon size, and the width of
    // 200 is what a row is centred in.
    EXPECT_EQ(panel->transBuffs->rect().width, 200.0f);
    EXPECT_EQ(panel->transBuffs->rect().height, 30.0f);
}

TEST_F(UIHeadInfoTest, BuffsFillRowsOfFiveAndSparesAreParked) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    Buffs(panel, "buff1;buff2;buff3;buff4;buff5;buff6;buff7");
    ASSERT_EQ(panel->buffImages().size(), 7u);
    EXPECT_THAT(Shown(panel), testing::ElementsAre("buff1", "buff2", "buff3", "buff4", "buff5",
                                                   "buff6", "buff7"));
    // transBuffs is 200 × 30: icons 30 × 30, 5 apart, the first row's first at x = -70.
    const struct {
        // Five icons and four gaps take 5 × 30 + 4 × 5 = 170, so a centred row begins at -85 and
        // its first icon has its centre at -70. Steps of 35 put index 4 at 70; index 5 wraps to x
        // = -70 one row lower, at y = -35.
        size_t index;
        glm::vec3 position;
    } places[] = {{0, {-70, 0, 0}}, {4, {70, 0, 0}}, {5, {-70, -35, 0}}, {6, {-35, -35, 0}}};
    for (const auto& place : places) {
        const engine::Image* icon = panel->buffImages()[place.index].Get();
        EXPECT_EQ(icon->transform()->localPosition(), place.position) << place.index;
        EXPECT_EQ(icon->rectTransform()->sizeDelta(), glm::vec2(30, 30));
        EXPECT_EQ(icon->gameObject()->layer(), panel->transBuffs->gameObject()->layer());
        EXPECT_EQ(icon->gameObject()->name(), "buff");
    }

    // The addresses are kept so that the second layout can be shown to use the very same image
    // objects, not merely the same number of them.
    std::vector<const engine::Image*> before;
    for (const auto& handle : panel->buffImages()) {
        before.push_back(handle.Get());
    }
    panel->LoadBuffs("buff3;buff2;nothing");  // the atlas is open now: laid out at once
    // No sprite called "nothing" was published, yet the name keeps its place in the row with an
    // empty sprite name.
    EXPECT_THAT(Shown(panel), testing::ElementsAre("buff3", "buff2", ""));
    ASSERT_EQ(panel->buffImages().size(), 7u) << "the images are reused, not destroyed";
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(panel->buffImages()[i].Get(), before[i]);
    }
    // Three names were given, so index 3 is the first spare image; it is parked on both axes.
    EXPECT_EQ(panel->buffImages()[3]->transform()->localPosition(),
              glm::vec3(UIHeadInfo::kParked, UIHeadInfo::kParked, 0));

    panel->LoadBuffs("");
    EXPECT_TRUE(Shown(panel).empty()) << "no names parks every icon";
}

TEST_F(UIHeadInfoTest, OnlyTheNewestBuffListIsLaidOut) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    // Holding the atlas back keeps both requests below in flight together; otherwise the first
    // could be laid out before the second is made.
    Hold(UIHeadInfo::BuffAbName);
    panel->LoadBuffs("buff1;buff2;buff3;buff4");
    panel->LoadBuffs("buff7");
    Frames(3);
    EXPECT_TRUE(panel->buffImages().empty()) << "nothing before the atlas arrives";
    Release();
    Buffs(panel, "buff6");  // a third call while the first two are still in flight
    EXPECT_THAT(Shown(panel), testing::ElementsAre("buff6"));
    // Images are reused and not destroyed, so the count remembers the longest list laid out. Had
    // the four-name list run at any point, there would be at least four images here.
    ASSERT_EQ(panel->buffImages().size(), 1u) << "the older lists never laid icons out";
}

TEST_F(UIHeadInfoTest, LogosLoadFromTheHeadInfoAtlasAtNativeSize) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    ImageAnimation* logos = panel->aniLogos.Get();
    // "vip_" is a name prefix that matches both published logos, which is why two sprites are
    // expected below.
    panel->LoadImageAnimations("vip_", logos);
    EXPECT_EQ(logos->asyncSpriteBundleName(), UIHeadInfo::LogoAbName);
    EXPECT_EQ(logos->asyncSpriteEditorFolder, UIHeadInfo::HeadInfoEditorFolder);
    ASSERT_TRUE(FramesUntil([&] { return !logos->loadPending(); }));
    EXPECT_EQ(logos->spriteCount(), 2);
    // Whichever frame shows (the animation may have stepped on), at its native size.
    const auto& shown = logos->image()->sprite();
    ASSERT_NE(shown, nullptr);
    EXPECT_THAT(shown->name(), testing::AnyOf("vip_1", "vip_2"));
    EXPECT_EQ(logos->image()->rectTransform()->sizeDelta(),
              glm::vec2(shown->rect().width, shown->rect().height));
}

TEST_F(UIHeadInfoTest, ScriptsFillThePanel) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    // The script gets the same panel object under the name "panel", so what it sets can be read
    // back from C++ afterwards.
    Expose("panel", panel);
    EXPECT_EQ(Eval(R"(
        panel.textNameTitle.text = "Ayla"
        panel:LoadBuffs("buff1;buff2")
        panel:LoadImageAnimations("vip_", panel.aniStatus)
        return panel.transBuffs.gameObject.name)"),
              "Buffs");
    EXPECT_EQ(panel->textNameTitle->text(), "Ayla");
    // The script's own request may still be waiting for the atlas. Asking again for the same names
    // through the helper brings in its wait, and the result is the same whichever request lays the
    // icons out.
    Buffs(panel, "buff1;buff2");
    EXPECT_THAT(Shown(panel), testing::ElementsAre("buff1", "buff2"));
    ASSERT_TRUE(FramesUntil([&] { return !panel->aniStatus->loadPending(); }));
    EXPECT_EQ(panel->aniStatus->spriteCount(), 2);
}

TEST_F(UIHeadInfoTest, ASnapshotShowsTheHealthBar) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(engine::Snapshot::Configure({(dir.path() / "shots").string(), 0, 256, 144}, &error))
        << error;
    engine::GameObject* canvasObject = engine::GameObject::Create("Canvas");
    canvasObject->SetLayer(5);
    auto* canvasRoot = canvasObject->AddComponent<engine::RectTransform>();
    auto* canvas = canvasObject->AddComponent<engine::Canvas>();
    canvas->SetScaleFactor(0.5f);  // 512 × 288 units on the 256 × 144 picture
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    // Under the half-scale canvas the panel's centre falls on the middle of the picture, (128,
    // 72). Ten units up are five pixels, which gives the row 77 sampled below.
    panel->transRoot->transform()->SetParent(canvasRoot->transform(), false);
    // The second front bar is moved out of the picture so that it cannot cover the pixels sampled
    // from imageHp.
    panel->transHpFront2->transform()->SetLocalPosition(
        {UIHeadInfo::kParked, UIHeadInfo::kParked, 0});
    panel->imageHp->SetFillAmount(0.5f);
    Frames(1);
    // Take only hands back the path at this point; the frame after it has to run before the file
    // is read.
    const std::string shot = engine::Snapshot::Take("headinfo");
    Frames(1);
    // The snapshot settings are static, so they are put back here, ahead of the file checks that
    // could end the test early.
    engine::Snapshot::Configure({});
    const auto bytes = engine::ReadFileBytes(shot);
    ASSERT_TRUE(bytes);
    const auto picture = engine::Texture2D::Decode(*bytes, "shot");
    ASSERT_NE(picture, nullptr);
    // The bar is 120 × 12 units, 10 above the panel's centre: 60 × 6 pixels about (128, 77).
    const glm::vec4 full = picture->GetTexel(110, 77);
    // The bar spans x = 98 to 158 with its middle at 128. With half of it filled, 110 lies in the
    // filled left part and 146 in the empty right part.
    const glm::vec4 empty = picture->GetTexel(146, 77);
    EXPECT_GT(full.r, 0.7f) << "the filled half is red";
    EXPECT_LT(full.g, 0.3f);
    EXPECT_LT(empty.r, 0.1f) << "the empty half shows the dark background";
}

TEST_F(UIHeadInfoTest, PanelsComeFromThePoolUnderTheHeadInfoCanvas) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    UIFloatManager* manager = UIFloatManager::existing();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(panel->transRoot->transform()->parent(), manager->canvasHeadInfo()->transform());
    EXPECT_EQ(At(panel->transRoot.Get()), glm::vec3(0));
    EXPECT_TRUE(panel->gameObject()->activeInHierarchy());

    UIFloatManager::PoolHeadInfo(panel);
    EXPECT_EQ(At(panel->transRoot.Get()),
              glm::vec3(UIFloatManager::kParked, UIFloatManager::kParked, 0));
    EXPECT_EQ(manager->headInfoPool()->curCount(), 1);
    EXPECT_EQ(MakePanel(), panel) << "the spare panel is lent again";
    EXPECT_EQ(At(panel->transRoot.Get()), glm::vec3(0));
    // The only spare panel has just been lent out again, so the pool has to make a new one.
    UIHeadInfo* second = MakePanel();
    EXPECT_NE(second, panel);
    // Giving back null is allowed; the call only has to return without harm.
    UIFloatManager::PoolHeadInfo(nullptr);
}

TEST_F(UIHeadInfoTest, FightModeMovesTheNamePartOnlyWhenItChanges) {
    UIHeadInfo* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    engine::RectTransform* name = panel->transName.Get();
    engine::Transform* fight = UIFloatManager::existing()->canvasFight()->transform();
    const int panelLayer = panel->gameObject()->layer();
    const int fightLayer = fight->gameObject()->layer();
    // With equal layers the layer checks below would pass even if nothing switched them.
    ASSERT_NE(panelLayer, fightLayer);

    // The unit places its parts; a call in the same mode must not undo that.
    name->transform()->SetLocalPosition({3, 4, 0});
    EXPECT_EQ(UIFloatManager::NewHeadInfo(panel, false), panel);
    EXPECT_EQ(At(name), glm::vec3(3, 4, 0));
    EXPECT_EQ(name->transform()->parent(), panel->transRoot->transform());

    // A scale other than 1 makes the reset visible: a change of mode puts the name part's position
    // back to zero and its scale back to 1.
    name->transform()->SetLocalScale({2, 2, 2});
    // Passing an existing panel returns that same panel and switches its mode, taking nothing from
    // the pool.
    EXPECT_EQ(UIFloatManager::NewHeadInfo(panel, true), panel);
    EXPECT_EQ(name->transform()->parent(), fight);
    EXPECT_EQ(name->gameObject()->layer(), fightLayer);
    EXPECT_EQ(At(name), glm::vec3(0));
    EXPECT_EQ(name->transform()->localScale(), glm::vec3(1));

    name->transform()->SetLocalPosition({5, 6, 0});
    UIFloatManager::NewHeadInfo(panel, true);
    EXPECT_EQ(At(name), glm::vec3(5, 6, 0)) << "already in fight mode: unchanged";

    UIFloatManager::NewHeadInfo(panel, false);
    EXPECT_EQ(name->transform()->parent(), panel->transRoot->transform());
    EXPECT_EQ(name->gameObject()->layer(), panelLayer);
    EXPECT_EQ(At(name), glm::vec3(0));

    // A panel given back in fight mode takes its name part with it.
    UIFloatManager::NewHeadInfo(panel, true);
    UIFloatManager::PoolHeadInfo(panel);
    EXPECT_EQ(name->transform()->parent(), panel->transRoot->transform());
    EXPECT_EQ(name->gameObject()->layer(), panelLayer);
}

TEST_F(UIHeadInfoTest, AFullPoolDestroysTheReturnedPanel) {
    // With room for one spare, the first panel given back fills the pool and the second has no
    // place left.
    UIFloatManager::SetMaxPoolSize(1);
    UIHeadInfo* first = MakePanel();
    UIHeadInfo* second = MakePanel();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Handles read as null once their object is destroyed, whereas the raw pointers would dangle
    // after the second panel is gone.
    const engine::Handle<UIHeadInfo> kept(first);
    const engine::Handle<UIHeadInfo> dropped(second);
    // In fight mode the name part hangs under the fight canvas, outside the panel's own hierarchy,
    // so destroying the panel alone would leave it behind.
    UIFloatManager::NewHeadInfo(second, true);
    engine::Transform* fight = UIFloatManager::existing()->canvasFight()->transform();
    UIFloatManager::PoolHeadInfo(first);
    UIFloatManager::PoolHeadInfo(second);
    // The destruction is looked at a frame later, giving it time to take effect.
    Frames(1);
    EXPECT_NE(kept.Get(), nullptr);
    EXPECT_EQ(dropped.Get(), nullptr);
    EXPECT_EQ(fight->childCount(), 0) << "its name part went with it";
}

// MakePanel is avoided here because it would create the manager. The loose panel staying at zero
// shows that it was not parked either.
TEST_F(UIHeadInfoTest, WithoutAManagerPoolingDoesNothing) {
    engine::RectTransform* root = engine::RectTransform::Create("Loose");
    auto* loose = root->gameObject()->AddComponent<UIHeadInfo>();
    UIFloatManager::PoolHeadInfo(loose);
    EXPECT_EQ(root->transform()->localPosition(), glm::vec3(0));
    EXPECT_EQ(UIFloatManager::existing(), nullptr) << "giving back makes no manager";
}

}  // namespace
