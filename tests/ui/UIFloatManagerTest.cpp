/*
 * Checks floating texts and speech bubbles by creating them through the manager, ticking a
 * simulated clock and reading positions, scales, alphas and pool counts. A text is in the
 * manager's floatTexts list while it runs, oldest first, and is parked off to the side in a pool
 * when its time is up. The tests keep shared pointers to texts, so they can still inspect one
 * after it has been pooled and recognise it when it is handed out again. Pool limits and fonts are
 * set through static calls, while the lists belong to one manager, so tests that need fresh lists
 * destroy the manager and make another.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

#include "script/LuaManager.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiScriptHost.h"
#include "ui/UIFloatManager.h"
#include "ui/UIManager.h"
#include "util/MonoSingleton.h"
#include "util/ScreenTool.h"

namespace {

// Exactly 20 frames make one second, which is how the frame counts below turn into times.
constexpr double kStep = 0.05;  // seconds per frame

/// The UI root and the floating-text manager from its built-in template on a 1280 × 720
/// screen, on the simulated clock at kStep a frame.
class UIFloatManagerTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the runtime already exists when the UI
    // root is created.
    UIFloatManagerTest() {
        MonoSingletonHost::SetReady(true);
        engine::Screen::SetResolution(1280, 720);
        engine::Resources::SetFolder(VELDOR_RESOURCES_DIR);
        UIManager::CreateRoot();
        m_runtime.simulatedClock()->SetFrameStep(kStep);
    }

    static UIFloatManager* MakeManager() {
        auto source = engine::Resources::LoadTemplate("UIFloatManager");
        // An ASSERT cannot be used in a function that returns a value, so a missing template is
        // recorded as a failure and callers get whatever manager exists, possibly null.
        EXPECT_NE(source, nullptr);
        if (source != nullptr) {
            engine::Instantiate(*source);
        }
        // Instantiating the template is what brings the manager into being; it is then fetched
        // through the static accessor, as other code would do.
        return UIFloatManager::existing();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    static glm::vec3 Position(const FloatText& t) {
        return t.rectTrans->transform()->localPosition();
    }
    // Reads x alone.
    static float Scale(const FloatText& t) { return t.rectTrans->transform()->localScale().x; }
    static float Alpha(const FloatText& t) { return t.label->color().a; }
    static int Labels(const UIFloatManager* m) {
        std::vector<engine::Text*> texts;
        // The true includes inactive objects, so a label that is merely hidden still counts.
        m->gameObject()->GetComponentsInChildren(texts, true);
        return static_cast<int>(texts.size());
    }

    // Declared before the runtime and therefore destroyed after it.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(UIFloatManagerTest, ARedFightNumberFadesRisesAndSwingsOverItsLife) {
    UIFloatManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    auto text = UIFloatManager::NewRedFightNum("-120", {40.0f, 10.0f}, 2.0f, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->label->text(), "-120");
    EXPECT_EQ(text->rectTrans->transform()->parent(), manager->canvasNum()->transform());
    EXPECT_FLOAT_EQ(text->allTime(), 0.9f);
    EXPECT_NEAR(Alpha(*text), 0.0f, 1e-4) << "drawn as it starts";
    EXPECT_NEAR(Scale(*text), 0.1f * 2.0f, 1e-4);

    struct Sample {
        int frames;  // since the start, kStep each
        float alpha;
    };
    // The samples fit a fade-in of 0.1 s, full alpha until 0.6 s and a fade-out of 0.3 s, together
    // 0.9 s. Frame 1 is at 0.05 s, halfway in, so 0.5; frame 15 is at 0.75 s, so 0.15 / 0.3 = 0.5;
    // frame 17 is at 0.85 s, so 0.05 / 0.3 = 1/6.
    const Sample samples[] = {{1, 0.5f},  {2, 1.0f},  {6, 1.0f},
                              {12, 1.0f}, {15, 0.5f}, {17, 1.0f / 6}};
    int at = 0;
    float largest = 0.0f;
    for (const Sample& s : samples) {
        // The samples count from the start, so only the difference is ticked: 1, 1, 4, 6, 3 and 2
        // frames.
        Frames(s.frames - at);
        at = s.frames;
        const float e = static_cast<float>(at * kStep);
        SCOPED_TRACE(e);
        EXPECT_NEAR(Alpha(*text), s.alpha, 2e-3);
        EXPECT_NEAR(Position(*text).x, 40.0f, 1e-4);
        EXPECT_NEAR(Position(*text).y, 10.0f + 30.0f * e, 2e-3) << "rises 30 units a second";
        largest = std::max(largest, Scale(*text));
    }
    // The scale runs from 0.1 to 1.5 times the level, here 0.2 to 3.0. A peak above 3.0 can only
    // come from the swing.
    EXPECT_GT(largest, 1.5f * 2.0f) << "the elastic swing overshoots";
    EXPECT_NEAR(Scale(*text), 1.5f * 2.0f, 0.1f) << "and settles";
    // The last sample was at 0.85 s, where y is 10 + 25.5 = 35.5; the tolerance of 1.6 covers the
    // 1.5 still to go.
    EXPECT_NEAR(Position(*text).y, 10.0f + 27.0f, 1.6f) << "27 units in its 0.9 s";

    // Frame 18 falls on 0.9 s itself, where rounding could decide either way; frame 19, at 0.95 s,
    // is clearly past the end.
    Frames(2);  // past 0.9 s: its time is up
    EXPECT_EQ(manager->floatTexts().size, 0);
    EXPECT_EQ(manager->floatTextPool()->curCount(), 1);
    EXPECT_EQ(Position(*text), glm::vec3(UIFloatManager::kParked, UIFloatManager::kParked, 0.0f));
    EXPECT_TRUE(text->label->gameObject()->activeInHierarchy()) << "parked, not deactivated";

    auto again = UIFloatManager::NewGreenFightNum("+5", {0.0f, 0.0f}, 1.0f, 0);
    // Red and green numbers share one pool, so the same object comes back with a different look.
    EXPECT_EQ(again, text) << "the spare text is taken back";
    EXPECT_EQ(manager->floatTextPool()->curCount(), 0);
}

TEST_F(UIFloatManagerTest, TheThirtyThirdTextReusesTheOldestAtOnce) {
    UIFloatManager* manager = MakeManager();
    // Taken before any text is made, so that labels belonging to the template itself do not upset
    // the later count.
    const int labelsBefore = Labels(manager);
    std::vector<std::shared_ptr<FloatText>> texts;
    for (int i = 0; i < 32; ++i) {
        texts.push_back(UIFloatManager::NewRedFightNum(std::to_string(i), {0.0f, 0.0f}, 1.0f, 0));
    }
    EXPECT_EQ(manager->floatTexts().size, 32);
    auto extra = UIFloatManager::NewRedFightNum("32", {5.0f, 5.0f}, 1.0f, 0);
    // No frame has passed, so every text is still running; the oldest is taken over in mid-life
    // instead of the request being refused.
    EXPECT_EQ(extra, texts.front());
    EXPECT_EQ(extra->label->text(), "32");
    EXPECT_EQ(manager->floatTexts().size, 32);
    EXPECT_EQ(manager->floatTexts()[31], extra) << "now the newest";
    // The others move down one place: the former second text is now the oldest and the next to be
    // reused.
    EXPECT_EQ(manager->floatTexts()[0], texts[1]);
    EXPECT_EQ(Labels(manager), labelsBefore + 32) << "no label made beyond the limit";
}

TEST_F(UIFloatManagerTest, PoolSizesOfNothingOrOneKeepTheirLimit) {
    struct Case {
        int maxPoolSize;
        int inFlight;  // after three texts
    };
    // Zero and negative limits both mean no text at all, so creation returns null. With a limit of
    // 1 or 2, all three calls succeed, but the later ones take over older texts.
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.maxPoolSize);
        UIFloatManager::SetMaxPoolSize(c.maxPoolSize);
        UIFloatManager* manager = MakeManager();
        for (int i = 0; i < 3; ++i) {
            auto text = UIFloatManager::NewTopTip("tip", 30);
            EXPECT_EQ(text != nullptr, c.inFlight > 0);
        }
        EXPECT_EQ(manager->floatTexts().size, c.inFlight);
        // 200 frames are 10 s, well over the 4 s a tip lasts.
        Frames(200);  // every tip ends
        EXPECT_EQ(manager->floatTexts().size, 0);
        EXPECT_LE(manager->floatTextPool()->curCount(), std::max(0, c.maxPoolSize));
        // The next case needs a manager with empty lists, and existing() has to find the new one.
        engine::DestroyImmediate(manager->gameObject());
    }
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "UIFloatManager: maxPoolSize is 0, no floating text is shown"));
}

TEST_F(UIFloatManagerTest, TimesOfNothingOrLessEndTheTextWithoutDividing) {
    UIFloatManager* manager = MakeManager();
    struct Case {
        float in, hold, out;
    };
    // The cases cover zero, negative and NaN durations in different phases. Dividing by a zero
    // phase length would turn alpha or position into NaN or infinity.
    for (const Case c : {Case{0, 0, 0}, Case{-1, -1, -1}, Case{0, 0.1f, 0}, Case{0.2f, 0, 0},
                         Case{0, 0, 0.2f}, Case{-0.5f, 0.3f, 0.4f}, Case{NAN, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.in << " " << c.hold << " " << c.out);
        auto text = manager->NewFloatText(
            "x", 20, manager->canvasTop()->transform(), {1, 2}, {0, -10}, c.in, c.hold, c.out, 0,
            engine::Text::FontStyle::Normal, 21, 21, 30, false, false, nullptr, 1.0f);
        ASSERT_NE(text, nullptr);
        // At most 20 frames, so a text that never ends fails the check below instead of hanging
        // the test. The NaN case must end within that second too, although its other two phases
        // alone would add up to 2 s.
        for (int i = 0; i < 20 && manager->floatTexts().size > 0; ++i) {
            const float a = Alpha(*text);
            // NaN fails both comparisons, so this also rejects an alpha that is not a number.
            EXPECT_TRUE(a >= 0.0f && a <= 1.0f) << a;
            EXPECT_TRUE(std::isfinite(Position(*text).y));
            EXPECT_TRUE(std::isfinite(Scale(*text)));
            Frames(1);
        }
        EXPECT_EQ(manager->floatTexts().size, 0);
    }
}

TEST_F(UIFloatManagerTest, TipsOfAGroupStackAndFightNumbersOfGroupZeroDoNot) {
    UIFloatManager* manager = MakeManager();
    const float y0 = 0.2f * ScreenTool::scaleHeight();
    auto first = UIFloatManager::NewTopTip("first", 30);
    // Copied now because each later tip moves this start time back.
    const float start = first->fStartTime;
    EXPECT_EQ(first->rectTrans->transform()->parent(), manager->canvasTop()->transform());
    EXPECT_FLOAT_EQ(first->vStartPos.y, y0);

    auto second = UIFloatManager::NewTopTip("second", 30);
    // A new tip takes the base position and pushes the earlier one up by a line, 30 units here.
    EXPECT_FLOAT_EQ(first->vStartPos.y, y0 + 30.0f);
    // Moving the start time back makes a pushed tip older than it is, so it ends sooner and
    // crowded stacks clear faster.
    EXPECT_NEAR(first->fStartTime, start - 0.8f, 1e-5) << "a fifth of its 4 s";
    EXPECT_FLOAT_EQ(second->vStartPos.y, y0);

    auto third = UIFloatManager::NewTopTip("third", 30);
    EXPECT_FLOAT_EQ(second->vStartPos.y, y0 + 30.0f);
    EXPECT_FLOAT_EQ(first->vStartPos.y, y0 + 60.0f);
    EXPECT_FLOAT_EQ(third->vStartPos.y, y0);
    EXPECT_NEAR(first->fStartTime, start - 1.6f, 1e-5);

    // A text a line or more above stays; those below it go on above it.
    third->vStartPos.y = y0 + 200.0f;
    // Each tip is compared with the next newer one, not with the base. The third already has room
    // and stays at +200; the second, at +30, is less than a line above that and goes to +230,
    // which sends the first from +60 to +260.
    auto fourth = UIFloatManager::NewTopTip("fourth", 30);
    EXPECT_FLOAT_EQ(third->vStartPos.y, y0 + 200.0f);
    EXPECT_FLOAT_EQ(second->vStartPos.y, y0 + 230.0f);
    EXPECT_FLOAT_EQ(first->vStartPos.y, y0 + 260.0f);

    // The first tip ends 1.6 s sooner than its 4 s.
    Frames(static_cast<int>(std::lround(2.5 / kStep)));
    // 50 frames are 2.5 s, just past the 4 - 1.6 = 2.4 s left to the first tip, while the fourth
    // still has time to run.
    EXPECT_FALSE(manager->floatTexts().Contains(first));
    EXPECT_TRUE(manager->floatTexts().Contains(fourth));

    auto a = UIFloatManager::NewRedFightNum("1", {0.0f, 50.0f}, 1.0f, 0);
    auto b = UIFloatManager::NewRedFightNum("2", {0.0f, 50.0f}, 1.0f, 0);
    EXPECT_FLOAT_EQ(a->vStartPos.y, 50.0f);
    // Group 0 means no group: neither the position nor the remaining time of the earlier number is
    // touched.
    EXPECT_FLOAT_EQ(a->fStartTime, b->fStartTime);
    auto c = UIFloatManager::NewRedFightNum("3", {0.0f, 50.0f}, 1.0f, 7);
    auto d = UIFloatManager::NewRedFightNum("4", {0.0f, 50.0f}, 1.0f, 7);
    // In a real group the push is the font size of the newer label.
    EXPECT_FLOAT_EQ(c->vStartPos.y, 50.0f + static_cast<float>(d->label->fontSize()));
    EXPECT_FLOAT_EQ(a->vStartPos.y, 50.0f) << "other groups stay";
}

TEST_F(UIFloatManagerTest, AScaleLevelOfZeroAndATopTipAreDrawnAtScaleOne) {
    MakeManager();
    auto flat = UIFloatManager::NewRedFightNum("0", {0.0f, 0.0f}, 0.0f, 0);
    auto tip = UIFloatManager::NewTopTip("tip", 24);
    // The last reading is taken after 16 frames, at 0.8 s, while the red number with its 0.9 s is
    // still running.
    for (int i = 0; i < 17; ++i) {
        // Taken literally, a level of 0 would shrink the text to nothing; instead it leaves the
        // scale at a constant 1, with no swing.
        EXPECT_FLOAT_EQ(Scale(*flat), 1.0f);
        EXPECT_FLOAT_EQ(Scale(*tip), 1.0f);
        Frames(1);
    }
}

TEST_F(UIFloatManagerTest, OnlyTheDefaultFontTakesTheSizeAndStyle) {
    MakeManager();
    auto picture = engine::Font::Get("RedNumbers");
    // With a font of its own, the number keeps the label's size and a normal style.
    UIFloatManager::SetRedFightFont(picture);
    auto number = UIFloatManager::NewRedFightNum("-7", {0.0f, 0.0f}, 1.0f, 0);
    EXPECT_EQ(number->label->font(), picture);
    EXPECT_EQ(number->label->fontSize(), 30) << "the template's size";
    EXPECT_EQ(number->label->fontStyle(), engine::Text::FontStyle::Normal);

    // Null selects the default font, and then the style is applied, as the italic below shows.
    UIFloatManager::SetGreenFightFont(nullptr);
    auto plain = UIFloatManager::NewGreenFightNum("+7", {0.0f, 0.0f}, 1.0f, 0);
    EXPECT_EQ(plain->label->fontSize(), 30) << "size 0 keeps the label's";
    EXPECT_EQ(plain->label->fontStyle(), engine::Text::FontStyle::Italic);

    auto tip = UIFloatManager::NewTopTip("tip", 40);
    EXPECT_EQ(tip->label->fontSize(), 40);
    // The font set for red numbers does not reach the tips.
    EXPECT_NE(tip->label->font(), picture);
}

TEST_F(UIFloatManagerTest, ShadowAndOutlineAreSwitchedApart) {
    UIFloatManager* manager = MakeManager();
    auto text = manager->NewFloatText("x", 20, manager->canvasTop()->transform(), {0, 0}, {0, 0}, 1,
                                      1, 1, 0, engine::Text::FontStyle::Normal, -1, -1, -1, false,
                                      true, nullptr, 1.0f);
    EXPECT_FALSE(text->shadowEnable());
    EXPECT_TRUE(text->outlineEnable());
    std::vector<engine::Shadow*> effects;
    text->label->gameObject()->GetComponents(effects);
    // An outline is itself a Shadow, so this search finds it too; the one hit is the outline that
    // was asked for.
    EXPECT_EQ(effects.size(), 1u) << "switching the shadow off adds none";
    text->SetShadowEnable(true);
    // If the shadow were looked up by type alone, the outline could be returned in its place and
    // the two switches would act on the same component.
    EXPECT_NE(static_cast<engine::Shadow*>(text->outline()), text->shadow());
    EXPECT_TRUE(text->shadowEnable());
    EXPECT_TRUE(text->outlineEnable());
}

TEST_F(UIFloatManagerTest, SpeechBubblesComeFromTheirPoolAndGoBack) {
    UIFloatManager::SetMaxPoolSize(1);
    UIFloatManager* manager = MakeManager();
    engine::RectTransform* a = UIFloatManager::NewTalk();
    // The limit of 1 applies to spare bubbles only. Unlike the texts, a second bubble is created
    // while the first is in use.
    engine::RectTransform* b = UIFloatManager::NewTalk();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->transform()->parent(), manager->canvasTalk()->transform());
    EXPECT_EQ(a->transform()->localPosition(), glm::vec3(0.0f));
    UIFloatManager::PoolTalk(a);
    UIFloatManager::PoolTalk(b);
    EXPECT_EQ(a->transform()->localPosition(),
              glm::vec3(UIFloatManager::kParked, UIFloatManager::kParked, 0.0f));
    // b can still be read here because it is only marked for destruction.
    EXPECT_TRUE(b->gameObject()->isDestroying()) << "the pool was full";
    EXPECT_EQ(UIFloatManager::NewTalk(), a);

    engine::DestroyImmediate(manager->gameObject());
    engine::RectTransform* loose = engine::RectTransform::Create("Loose");
    // Returning a bubble with no manager present must leave it alone, neither parked nor
    // destroyed.
    UIFloatManager::PoolTalk(loose);
    EXPECT_EQ(loose->transform()->localPosition(), glm::vec3(0.0f)) << "no manager: nothing";
    EXPECT_EQ(UIFloatManager::NewTalk(), nullptr);
}

TEST_F(UIFloatManagerTest, AManagerWithoutTemplatesSaysSoAndShowsNothing) {
    // Added to an empty object, the component has no templates to copy from, unlike one made by
    // MakeManager.
    engine::GameObject::Create("Bare")->AddComponent<UIFloatManager>();
    UIFloatManager* manager = UIFloatManager::existing();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->canvasTop(), nullptr) << "canvases are made in code";
    EXPECT_NE(UIFloatManager::transCanvasFight(), nullptr);
    EXPECT_EQ(UIFloatManager::NewTopTip("tip", 30), nullptr);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               "UIFloatManager: no floating text template (a text) to copy"));
    EXPECT_EQ(UIFloatManager::NewTalk(), nullptr);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               "UIFloatManager: no speech bubble template to copy"));
    // Ticks the manager in this state as well, with nothing to update.
    Frames(2);
}

TEST_F(UIFloatManagerTest, TextsWhoseLabelsWereDestroyedAreDropped) {
    UIFloatManager* manager = MakeManager();
    auto gone = UIFloatManager::NewTopTip("gone", 30);
    engine::DestroyImmediate(gone->label->gameObject());
    // The list is tidied on the next tick, not at the moment the label is destroyed.
    Frames(1);
    EXPECT_EQ(manager->floatTexts().size, 0);
    UIFloatManager::SetMaxPoolSize(1);
    engine::DestroyImmediate(manager->gameObject());
    manager = MakeManager();
    auto first = UIFloatManager::NewTopTip("first", 30);
    engine::DestroyImmediate(first->label->gameObject());
    // No tick comes between, so the dead text still fills the only place and is the oldest when
    // this one is requested. Reusing it would mean writing to a destroyed label.
    auto second = UIFloatManager::NewTopTip("second", 30);
    ASSERT_NE(second, nullptr) << "a fresh text stands in for the destroyed oldest";
    EXPECT_NE(second, first);
    EXPECT_EQ(manager->floatTexts().size, 1);
}

TEST_F(UIFloatManagerTest, CanvasesAreDrawnByTheUiAndFightCamerasAndSwitchTogether) {
    UIFloatManager* manager = MakeManager();
    Frames(1);
    // Same order as the arguments of SetCanvasEnable, so the loop below can compare by index.
    const engine::Canvas* canvases[] = {manager->canvasTop(), manager->canvasTalk(),
                                        manager->canvasNum(), manager->canvasHeadInfo(),
                                        manager->canvasFight()};
    for (const engine::Canvas* canvas : canvases) {
        EXPECT_EQ(canvas->renderMode(), engine::RenderMode::ScreenSpaceCamera);
        const auto* scaler = canvas->gameObject()->GetComponent<engine::CanvasScaler>();
        ASSERT_NE(scaler, nullptr);
        EXPECT_EQ(scaler->referenceResolution(), glm::vec2(1280.0f, 720.0f));
        EXPECT_EQ(scaler->screenMatchMode(), engine::CanvasScaler::ScreenMatchMode::Expand);
        // Four canvases use the UI camera; only the fight canvas has the fight camera.
        EXPECT_EQ(canvas->worldCamera(), canvas == manager->canvasFight() ? UIManager::fightCamera()
                                                                          : UIManager::uiCamera());
    }
    EXPECT_EQ(UIFloatManager::transCanvasTop(),
              engine::RectTransform::Of(manager->canvasTop()->gameObject()));
    EXPECT_EQ(UIFloatManager::transCanvasHeadInfo(),
              engine::RectTransform::Of(manager->canvasHeadInfo()->gameObject()));

    // The values alternate, so two neighbouring arguments that were swapped would show up.
    UIFloatManager::SetCanvasEnable(true, false, true, false, true);
    const bool expected[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(canvases[i]->enabled(), expected[i]) << i;
    }
}

TEST_F(UIFloatManagerTest, ScriptsCallTheOperationsAndReadTheTexts) {
    windowtest::UseUiBinders();
    LuaManager* lua = LuaManager::instance();
    ASSERT_NE(lua, nullptr);
    UIFloatManager* manager = MakeManager();
    auto values = lua->DoString(R"(
        local t = UIFloatManager.NewRedFightNum("-30", Vector2(12, 34), 1, 0)
        local out = {}
        out[#out + 1] = t.label.text
        out[#out + 1] = string.format("%.1f %.1f %.1f", t.allTime, t.vStartPos.x, t.vSpeed.y)
        out[#out + 1] = tostring(t.xEaseType) .. " " .. tostring(t.sEaseType)
        t.shadowEnable = true
        out[#out + 1] = tostring(t.shadowEnable)
        local tip = UIFloatManager.NewTopTip("hello", 28)
        out[#out + 1] = tostring(tip.sameGroup)
        local talk = UIFloatManager.NewTalk()
        UIFloatManager.PoolTalk(talk)
        UIFloatManager.SetCanvasEnable(true, true, false, true, true)
        out[#out + 1] = tostring(UIFloatManager.maxPoolSize)
        UIFloatManager.maxPoolSize = 10
        out[#out + 1] = tostring(UIFloatManager.maxPoolSize)
        out[#out + 1] = tostring(UIFloatManager.transCanvasTop ~= nil)
        UIFloatManager.greenFightFont = Font.Get("GreenNumbers")
        local g = UIFloatManager.NewGreenFightNum("+3", Vector2(0, 0))
        out[#out + 1] = tostring(UIFloatManager.greenFightFont ~= nil and g ~= nil)
        return table.concat(out, "|")
    )",
                                "float");
    ASSERT_TRUE(values.has_value());
    ASSERT_FALSE(values->empty());
    // vStartPos.x is the 12 passed in. vSpeed.y is -30 although these numbers rise by 30 units a
    // second, so on y the speed counts downwards as positive. The 32 is the limit read before the
    // script sets it to 10.
    EXPECT_EQ(values->front().text, "-30|0.9 12.0 -30.0|21 30|true|1|32|10|true|true");
    // The script passed false as the third argument, which belongs to the number canvas.
    EXPECT_FALSE(manager->canvasNum()->enabled());
    EXPECT_EQ(manager->talkPool()->curCount(), 1);
    EXPECT_EQ(UIFloatManager::greenFightFont()->name(), "GreenNumbers");
}

}  // namespace
