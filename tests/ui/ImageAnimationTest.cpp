/*
 * Drives ImageAnimation with bundle loads from published test atlases and checks which sprite the
 * image shows. A request gives a bundle and sprite names; it can stay pending over some frames,
 * and once it lands the image shows a sprite and a sequence steps on as frames run. The fixture's
 * helpers start a load and wait for it. The tests that replace, stop or destroy a pending load
 * compare the skill atlas's reference count before and after, so a load that keeps its reference
 * is noticed.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/scene/Lifecycle.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "tests/ui/SpriteAtlasFixture.h"
#include "ui/ImageAnimation.h"

namespace {

using atlastest::AtlasSprite;

const std::string kHeadInfo = "assets/ugui/atlas/headinfo.unity3d";
const std::string kBattle = "assets/ugui/atlas/battle.unity3d";
const std::string kSkill = "assets/ugui/atlas/skillicon.unity3d";
const std::string kMissing = "assets/ugui/atlas/nowhere.unity3d";

/// Sprites of three atlases; a sprite's width tells which one is shown.
class ImageAnimationTest : public atlastest::SpriteAtlasTest {
protected:
    ImageAnimationTest() {
        // The tests rest on these details: star_1 and star_2 exist in two atlases with different
        // widths, gap_2 has no gap_1 before it, and kMissing is the one entry published with
        // false, whose load fails.
        Publish({{kHeadInfo, Atlas({{"star_1", 11, 8},
                                    {"star_2", 12, 8},
                                    {"star_3", 13, 8},
                                    {"crown", 20, 9},
                                    {"gap_2", 30, 9}})},
                 {kBattle, Atlas({{"star_1", 41, 8}, {"star_2", 42, 8}, {"flag", 43, 8}})},
                 {kSkill, Atlas({{"fire", 51, 8}})},
                 {kMissing, Atlas({{"x", 1, 1}}), {}, false}});
    }

    /// The skill atlas open under a reference of its own; returns its count.
    int PreloadSkill() {
        m_skillHold = AssetBundleManager::LoadBundleAsync(kSkill);
        EXPECT_TRUE(FramesUntil([&] { return m_skillHold->isDone(); }));
        // Tests compare with this count and not with a fixed number: a pending load must raise it
        // by one and give that one back when it is dropped.
        return AssetBundleManager::ReferencedCount(kSkill);
    }
    std::shared_ptr<AssetBundleLoadOperation> m_skillHold;

    /// Loads the names on a new image and waits for the load to land.
    engine::Image* Loaded(const std::string& bundle, const std::string& names) {
        engine::Image* image = MakeImage("Icon");
        ImageAnimation::LoadSpritesAsync(image, bundle, names, "", true);
        auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
        // Waits for the state and not for a fixed number of frames. A wait that fails marks the
        // test as failed but still returns the image.
        EXPECT_TRUE(FramesUntil([&] { return !ani->loadPending(); }));
        return image;
    }
    static int ShownWidth(const engine::Image* image) {
        // 0 stands for no sprite; no published sprite is that narrow.
        return image->sprite() ? static_cast<int>(image->sprite()->rect().width) : 0;
    }
};

// A name ending in an underscore asks for a numbered sequence, counted from 1 up to the first
// number that is missing; other names ask for one sprite. An atlas name in angle brackets, in
// either letter case, replaces the bundle given.
TEST_F(ImageAnimationTest, NameFormsPickTheSprites) {
    struct Case {
        std::string names;
        std::vector<std::string> frames;
        int width;  // of the first frame: which atlas it came from
    };
    // The width of 1 in the cases without frames is not compared with anything.
    const std::vector<Case> cases = {
        {"crown", {"crown"}, 20},
        {"star_", {"star_1", "star_2", "star_3"}, 11},
        {"star_2", {"star_2"}, 12},
        {"gap_", {}, 1},     // the sequence stops at the missing first sprite
        {"missing", {}, 1},  // a single missing sprite
        {"<Battle>star_", {"star_1", "star_2"}, 41},
        {"<battle>flag", {"flag"}, 43},
        {"<Battle>\nstar_", {}, 1},  // the rest after the atlas is the name, line break too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        engine::Image* image = Loaded(kHeadInfo, c.names);
        auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
        ASSERT_EQ(ani->spriteCount(), static_cast<int>(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(ani->sprites()[i]->name(), c.frames[i]);
        }
        if (c.frames.empty()) {
            // When no sprite is found the image shows one named "empty" and not a null sprite, so
            // the size check below applies to these cases too.
            EXPECT_EQ(image->spriteName(), "empty");
        } else {
            EXPECT_EQ(ani->sprites()[0]->rect().width, static_cast<float>(c.width));
            // A sequence may already have stepped on by the frame its sprites arrived in.
            const int shown = ani->curFrame();
            EXPECT_LT(shown, 2);
            EXPECT_EQ(image->sprite(), ani->sprites()[shown]);
        }
        const auto& sprite = image->sprite();
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(image->rectTransform()->sizeDelta(),
                  glm::vec2(sprite->rect().width, sprite->rect().height))
            << "native size";
    }
    // Every case made an image of its own that is still alive: five used the atlas given,
    // including the two that found no sprite, and three named Battle.
    EXPECT_EQ(AssetBundleReferenceBind::Find(kHeadInfo)->referenceGos.size(), 5u);
    EXPECT_EQ(AssetBundleReferenceBind::Find(kBattle)->referenceGos.size(), 3u)
        << "an inline atlas binds its own bundle, not the one given";
}

TEST_F(ImageAnimationTest, ASequenceStepsByRealTimeAndWraps) {
    engine::Image* image = Loaded(kHeadInfo, "star_");
    auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
    ASSERT_EQ(ani->spriteCount(), 3);
    // Set after the load, so the frames spent waiting for the sprites are not counted in these
    // steps.
    m_runtime->simulatedClock()->SetFrameStep(0.01);
    std::vector<int> shown;
    std::vector<float> changedAt;
    int last = ShownWidth(image);
    // 140 frames of 0.01 s make 1.4 s; at about 0.26 s a step that leaves room for the five
    // changes asked for below.
    for (int i = 0; i < 140; ++i) {
        m_runtime->Tick();
        if (ShownWidth(image) != last) {
            last = ShownWidth(image);
            shown.push_back(last);
            changedAt.push_back(engine::Time::realtimeSinceStartup());
        }
    }
    // The frame time stays from before the sprites arrived, so the first step may come at
    // once; after it every step waits more than 0.25 s.
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        // The star widths are 11, 12 and 13, so after 13 the sequence must start again at 11.
        EXPECT_EQ(shown[i + 1], shown[i] == 13 ? 11 : shown[i] + 1) << "in order, wrapping";
    }
    for (size_t i = 1; i < changedAt.size(); ++i) {
        // A step can only come on a frame, so the wait is the first multiple of 0.01 s past 0.25
        // s, about 0.26 s; the upper bound allows for float rounding but not for another frame.
        const float gap = changedAt[i] - changedAt[i - 1];
        EXPECT_GT(gap, 0.25f);
        EXPECT_LT(gap, 0.265f);
    }
}

TEST_F(ImageAnimationTest, AFrameGapOfZeroOrLessStepsOncePerFrame) {
    // Sprites handed over directly, without a texture or a bundle, so only the stepping is tested.
    const std::shared_ptr<engine::Sprite> frames[] = {
        std::make_shared<engine::Sprite>("a", nullptr, engine::Sprite::Rect{0, 0, 1, 1}, 0, 0),
        std::make_shared<engine::Sprite>("b", nullptr, engine::Sprite::Rect{0, 0, 2, 1}, 0, 0)};
    for (const float gap : {0.0f, -1.0f}) {
        engine::Image* image = MakeImage("Blink");
        ImageAnimation* ani = ImageAnimation::Begin(image, frames, gap, false);
        ASSERT_NE(ani, nullptr);
        EXPECT_EQ(image->spriteName(), "a");
        std::string seen;
        for (int i = 0; i < 4; ++i) {
            m_runtime->Tick();
            seen += image->spriteName();
        }
        // Begin shows a at once, then each tick swaps the two: b, a, b, a. A negative gap gives
        // the same as zero.
        EXPECT_EQ(seen, "baba");
    }
}

TEST_F(ImageAnimationTest, StopKeepsTheCurrentSpriteAndDropsThePendingLoad) {
    engine::Image* plain = MakeImage("Plain");
    // Stop must accept an image that was never animated, and null, without adding a component.
    ImageAnimation::Stop(plain);
    ImageAnimation::Stop(nullptr);
    EXPECT_EQ(plain->gameObject()->GetComponent<ImageAnimation>(), nullptr)
        << "an image without an animation gets none";
    EXPECT_EQ(plain->sprite(), nullptr);

    engine::Image* image = Loaded(kHeadInfo, "star_");
    Frames(20);
    // Which star is current depends on the steps taken so far, so the name is read here and not
    // assumed.
    const std::string current = image->spriteName();
    ImageAnimation::Stop(image);
    Frames(30);
    EXPECT_EQ(image->spriteName(), current);

    const int held = PreloadSkill();
    ImageAnimation::LoadSpritesAsync(image, kSkill, "fire", "", false);
    auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
    // The atlas is already open, yet the load is still pending here because no frame has run since
    // the request; that gives Stop a load to drop.
    EXPECT_TRUE(ani->loadPending());
    EXPECT_EQ(ani->asyncSpriteBundleName(), kSkill);
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kSkill), held + 1);
    ImageAnimation::Stop(image);
    EXPECT_FALSE(ani->loadPending());
    EXPECT_EQ(ani->asyncSpriteBundleName(), "");
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kSkill), held) << "the load is unloaded";
    // Gives a load that was not really dropped the frames to land in; without them the next check
    // would prove little.
    Frames(3);
    EXPECT_EQ(image->spriteName(), current) << "the stopped load never lands";
}

TEST_F(ImageAnimationTest, OnlyTheNewestRequestLands) {
    // An immediate load from a bound bundle replaces a load still in flight.
    engine::Image* image = Loaded(kHeadInfo, "crown");
    const int held = PreloadSkill();
    ImageAnimation::LoadSpritesAsync(image, kSkill, "fire", "", true);
    ImageAnimation::LoadSpritesAsync(image, kHeadInfo, "star_2", "", true);
    // Loaded has bound this image to headinfo, so star_2 is taken from it within the call, without
    // a frame in between.
    EXPECT_EQ(ShownWidth(image), 12) << "at once, from the bound bundle";
    Frames(3);
    EXPECT_EQ(ShownWidth(image), 12);
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kSkill), held) << "the replaced load is unloaded";

    // A new pending load replaces an older one still in flight.
    engine::Image* other = MakeImage("Other");
    // Holds the first download back so that the later request finishes before it. Release then
    // lets the old one end, and the image must still show the flag, 43 wide.
    Hold(kMissing);
    ImageAnimation::LoadSpritesAsync(other, kMissing, "x", "", true);
    ImageAnimation::LoadSpritesAsync(other, kBattle, "flag", "", true);
    auto* ani = other->gameObject()->GetComponent<ImageAnimation>();
    ASSERT_TRUE(FramesUntil([&] { return !ani->loadPending(); }));
    EXPECT_EQ(ShownWidth(other), 43);
    Release();
    // The old download must have ended before the last check, or there would be no late result to
    // ignore.
    ASSERT_TRUE(FramesUntil([] { return AssetBundleManager::downloadingInfoKeys().empty(); }));
    Frames(3);
    EXPECT_EQ(ShownWidth(other), 43);

    // The same bundle still pending takes the newest names.
    engine::Image* third = MakeImage("Third");
    // The skill atlas has no sprite of this name, so if the first names were used the width would
    // not be 51.
    ImageAnimation::LoadSpritesAsync(third, kSkill, "nothing", "", true);
    ImageAnimation::LoadSpritesAsync(third, kSkill, "fire", "", true);
    auto* thirdAni = third->gameObject()->GetComponent<ImageAnimation>();
    ASSERT_TRUE(FramesUntil([&] { return !thirdAni->loadPending(); }));
    EXPECT_EQ(ShownWidth(third), 51);
}

TEST_F(ImageAnimationTest, ADestroyedAnimationUnloadsItsPendingLoad) {
    const int held = PreloadSkill();
    engine::Image* image = MakeImage("Gone");
    ImageAnimation::LoadSpritesAsync(image, kSkill, "fire", "", false);
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kSkill), held + 1);
    engine::DestroyImmediate(image->gameObject());
    // The reference is given back within the destroy call itself, before a frame runs.
    EXPECT_EQ(AssetBundleManager::ReferencedCount(kSkill), held);
    Frames(2);
    const auto* bind = AssetBundleReferenceBind::Find(kSkill);
    // Either there is no binding for the bundle or it holds no operation; both show that the load
    // did not attach itself to the destroyed object.
    EXPECT_TRUE(bind == nullptr || bind->op == nullptr) << "nothing bound for the gone object";
}

TEST_F(ImageAnimationTest, AFailedLoadIsAnErrorAndChangesNothing) {
    engine::Image* image = MakeImage("Broken");
    ImageAnimation::LoadSpritesAsync(image, kMissing, "x", "", false);
    auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
    ASSERT_TRUE(FramesUntil([&] { return !ani->loadPending(); }));
    // A failed bundle leaves the image without a sprite, unlike a name that is missing from a
    // loaded atlas, which shows "empty".
    EXPECT_EQ(image->sprite(), nullptr);
    const std::string expected =
        "ImageAnimation load asset bundle failed: assets/ugui/atlas/nowhere.unity3d error: ";
    // Only the start of the message is compared, because the text after "error: " comes from the
    // failed load.
    EXPECT_TRUE(std::any_of(m_log.lines().begin(), m_log.lines().end(), [&](const auto& line) {
        return line.type == engine::LogType::Error && line.message.starts_with(expected);
    }));
}

TEST_F(ImageAnimationTest, ScriptsLoadAndStopAnimations) {
    engine::Image* image = MakeImage("Scripted");
    Expose("icon", image);
    // The path is spliced in between two raw strings. The script reads the properties before a
    // frame runs, so it sees Battle, named inline, in place of the bundle passed, and a load not
    // yet done.
    EXPECT_EQ(Eval(R"(
        ImageAnimation.LoadSpritesAsync(icon, ")" +
                   kHeadInfo + R"(", "<Battle>star_", "", false)
        local ani = icon.gameObject:GetComponent("ImageAnimation")
        return ani.asyncSpriteBundleName .. "|" .. tostring(ani.asyncDone))"),
              kBattle + "|false");
    auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
    ASSERT_TRUE(FramesUntil([&] { return !ani->loadPending(); }));
    const std::string shown = image->spriteName();
    // The sequence may have taken a step by the frame the wait ended in, so either star is right.
    EXPECT_THAT(shown, testing::AnyOf("star_1", "star_2"));
    // Stop reduces the sequence of two to the sprite being shown, hence a count of 1, and
    // asyncDone reads false again.
    EXPECT_EQ(Eval(R"(
        local ani = icon.gameObject:GetComponent("ImageAnimation")
        ImageAnimation.Stop(icon)
        return tostring(ani.asyncDone) .. "|" .. ani.spriteCount .. "|" .. icon.spriteName)"),
              "false|1|" + shown);
    // No load function is called here: setting the two properties, the names before the bundle, is
    // enough to bring up the new sprite.
    EXPECT_EQ(Eval(R"(
        local ani = icon.gameObject:GetComponent("ImageAnimation")
        ani.asyncSpriteNames = "fire"
        ani.asyncSpriteBundleName = ")" +
                   kSkill + R"("
        return ani.asyncSpriteBundleName)"),
              kSkill);
    ASSERT_TRUE(FramesUntil([&] { return !ani->loadPending(); }));
    EXPECT_EQ(image->spriteName(), "fire");
}

}  // namespace
