/*
 * Tests two small widgets: one that plays a clip when its control gets a chosen pointer event, and
 * one that fills a label from the scripts. For sounds, a tap reaches the control, and a matching
 * trigger sends the clip name to one shared player, which asks the source installed by the fixture
 * for the clip and the volume. For labels, the widget passes its key to the script function Lan
 * during the next frame and falls back to the key itself when there is no text.
 */
#include <map>
#include <memory>
#include <string>

#include <gmock/gmock.h>

#include "engine/audio/AudioClip.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"

#include "tests/support/ClipFiles.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/UISound.h"
#include "ui/widgets/UILocalize.h"
#include "ui/widgets/UIPlaySound.h"

namespace {

using engine::Input;

/// Controls of 100 × 100 with a click sound each; the UI player's source serves real
/// clips ("a", "b") at a volume the test sets.
class UIPlaySoundTest : public widgettest::WidgetTest {
protected:
    UIPlaySoundTest() {
        for (const char* name : {"a", "b"}) {
            const auto wav =
                testsupport::MakeWav(testsupport::Tone(440, 1.0, 8000, 1, 0.5), 1, 8000);
            // Each clip carries its map key as its name, which is how Playing() can tell them
            // apart.
            m_clips[name] = engine::AudioClip::Decode(wav, name);
        }
        // Both callbacks read the fixture when they are called, so a test can change m_volume
        // after this point, and the source must not be used once the fixture is gone. An unknown
        // clip name gives null.
        UISound::SetSource({[this](std::string_view name) -> std::shared_ptr<engine::AudioClip> {
                                auto it = m_clips.find(std::string(name));
                                return it != m_clips.end() ? it->second : nullptr;
                            },
                            [this] { return m_volume; }});
    }
    // The corner is the lower-left one: a control at {100, 100} covers 100 to 200 both ways, so a
    // tap at {150, 150} hits its middle.
    UIPlaySound* Sounding(const std::string& name, glm::vec2 corner, const std::string& clip) {
        auto* sound = MakeControl(name, corner)->AddComponent<UIPlaySound>();
        sound->m_audioClip = clip;
        return sound;
    }
    /// The clip the shared player plays now, or "".
    std::string Playing() {
        // The player does not exist until a first sound needs it, hence the null check.
        engine::AudioSource* player = UISound::player();
        return player != nullptr && player->isPlaying() && player->clip() != nullptr
                   ? player->clip()->name()
                   : "";
    }

    std::map<std::string, std::shared_ptr<engine::AudioClip>> m_clips;
    float m_volume = 0.5f;
};

TEST_F(UIPlaySoundTest, AClickPlaysItsSoundAndTheNextSoundCutsItOff) {
    Sounding("A", {100, 100}, "a");
    Sounding("B", {300, 100}, "b");
    Tap({150, 150});
    EXPECT_EQ(Playing(), "a");
    EXPECT_EQ(UISound::player()->volume(), 0.5f);
    // Zero makes the sound purely 2D, so its loudness does not depend on where the player object
    // stands.
    EXPECT_EQ(UISound::player()->spatialBlend(), 0.0f);
    EXPECT_EQ(UISound::player()->gameObject()->name(), "se_ui_internal");
    Tap({350, 150});
    EXPECT_EQ(Playing(), "b");
}

TEST_F(UIPlaySoundTest, SilentWithTheEffectVolumeAtZero) {
    Sounding("A", {100, 100}, "a");
    m_volume = 0.0f;
    Tap({150, 150});
    // At zero volume the request ends before the shared player is even created.
    EXPECT_EQ(UISound::player(), nullptr);
    EXPECT_FALSE(UIPlaySound::enable());
}

TEST_F(UIPlaySoundTest, AReleaseOffTheControlIsSilent) {
    UIPlaySound* sound = Sounding("A", {100, 100}, "a");
    sound->m_trigger = UITrigger::OnPointerUp;
    Input::TouchBegin(0, {150, 150});
    Frames(1);
    // Well outside the control, which ends at 200, while the finger is still down.
    Input::TouchMove(0, {500, 500});
    Frames(1);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(Playing(), "");
    // The same trigger sounds when the release is on the control, so the silence above came from
    // the place and not from the setup.
    Tap({150, 150});
    EXPECT_EQ(Playing(), "a");
}

TEST_F(UIPlaySoundTest, AShrunkControlCountsWithItsFullSize) {
    UIPlaySound* sound = Sounding("A", {100, 100}, "a");
    sound->m_trigger = UITrigger::OnPointerDown;
    engine::Transform* node = sound->transform();
    // Shrunk to half about its lower-left pivot, it covers 100..150 on screen; its full size
    // about the same centre is 75..175, so a press at 160 still sounds.
    node->SetLocalScale(glm::vec3(0.5f));
    // The event goes straight to the component: at 160 the point is outside the shrunk control, so
    // a real touch would not be delivered to it.
    engine::PointerEventData data;
    data.position = {160, 160};
    sound->OnPointerDown(data);
    EXPECT_EQ(Playing(), "a");
    // Stopped so that a clip still playing from the first press cannot be taken for a new sound.
    UISound::player()->Stop();
    // Scaled to nothing it has no size to count: no sound, no fault.
    node->SetLocalScale(glm::vec3(0.0f, 1.0f, 1.0f));
    // On the line the control has collapsed to, so the silence comes from its missing width and
    // not from a press beside it.
    data.position = {100, 120};
    sound->OnPointerDown(data);
    EXPECT_EQ(Playing(), "");
}

TEST_F(UIPlaySoundTest, OtherPointerEventsThanTheTriggerAreSilent) {
    UIPlaySound* sound = Sounding("A", {100, 100}, "a");
    sound->m_trigger = UITrigger::None;
    Tap({150, 150});
    EXPECT_EQ(Playing(), "");
}

/// Labels over a small language table in the scripts.
class UILocalizeTest : public canvastest::CanvasTest {
protected:
    // The key is set after the component is added, so a test must step a frame before it reads the
    // text. The starting text "template" differs from the keys, so a label that was left alone
    // would show.
    engine::Text* Label(const std::string& key) {
        engine::GameObject* go = engine::RectTransform::Create("Label", m_root)->gameObject();
        auto* text = go->AddComponent<engine::Text>();
        text->SetText("template");
        go->AddComponent<UILocalize>()->key = key;
        return text;
    }
    // Searches for the key in its quotes, so a longer key that contains it is not counted.
    size_t Warnings(const std::string& key) {
        size_t n = 0;
        for (const auto& line : m_log.lines()) {
            n += line.message.find("\"" + key + "\"") != std::string::npos ? 1 : 0;
        }
        return n;
    }
};

TEST_F(UILocalizeTest, LabelsShowTheScriptsTextOnceAndMissingKeysShowThemselves) {
    // The variable language is global, so a later script can switch it, while the table stays
    // private to Lan. For a key it lacks, Lan returns nil.
    ASSERT_TRUE(Run(R"(
        language = "zh"
        local texts = {zh = {start = "开始"}, en = {start = "Start"}}
        function Lan(key) return texts[language][key] end
    )"));
    engine::Text* start = Label("start");
    engine::Text* missing = Label("nope");
    engine::Text* again = Label("nope");
    Frames(1);
    EXPECT_EQ(start->text(), "开始");
    EXPECT_EQ(missing->text(), "nope");
    EXPECT_EQ(again->text(), "nope");
    // Two labels miss the same key, but it is reported once.
    EXPECT_EQ(Warnings("nope"), 1u);
    // A language change reaches new labels only.
    ASSERT_TRUE(Run("language = 'en'"));
    engine::Text* later = Label("start");
    Frames(1);
    EXPECT_EQ(later->text(), "Start");
    EXPECT_EQ(start->text(), "开始");
}

TEST_F(UILocalizeTest, WithoutTheScriptsFunctionTheKeyIsShown) {
    engine::Text* label = Label("title");
    Frames(1);
    EXPECT_EQ(label->text(), "title");
    EXPECT_EQ(Warnings("title"), 1u);
    // Defined later, it is found by the next label.
    ASSERT_TRUE(Run("function Lan(key) return 'T:' .. key end"));
    // The earlier failure is not remembered: this label looks for the function again, even for the
    // same key.
    engine::Text* next = Label("title");
    Frames(1);
    EXPECT_EQ(next->text(), "T:title");
}

}  // namespace
