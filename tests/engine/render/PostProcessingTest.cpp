/*
 * Tests the post-processing passes on small pictures made in memory. A test fills a picture from a
 * function, enables one effect in a profile, lets Apply change the picture in place within a given
 * area, and reads single pixels back. Settings are copied into the profile through SetSettings, so
 * they are complete before that call. Expected values are worked out by hand and compared within a
 * few byte steps.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/render/PostProcessing.h"
#include "engine/render/PostProcessingPasses.h"
#include "engine/render/RenderTexture.h"

#include "tests/engine/render/RenderFixture.h"

using namespace engine;

namespace {

// A picture of size × size filled by fill(x, y) (0 to 1 grey or colour).
std::shared_ptr<RenderTexture> Picture(int size, const std::function<glm::vec3(int, int)>& fill) {
    // The channels must be within 0 to 1, since they are cast straight to a byte. Adding 0.5
    // rounds to the nearest step: 0.5 becomes 128. Alpha is 200 instead of full, so a pass that
    // overwrote it would be noticed.
    auto t = std::make_shared<RenderTexture>(size, size);
    auto& texels = t->EditableTexels();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec3 c = fill(x, y);
            uint8_t* p = texels.data() + (static_cast<size_t>(y) * size + x) * 4;
            for (int k = 0; k < 3; ++k) {
                p[k] = static_cast<uint8_t>(c[k] * 255.0f + 0.5f);
            }
            p[3] = 200;
        }
    }
    return t;
}

glm::vec3 Rgb(const RenderTexture& t, int x, int y) {
    return glm::vec3(t.GetTexel(x, y));
}

// Two and a half byte steps leave room for rounding both when the picture is filled and when the
// result is stored.
constexpr float kByte = 2.5f / 255.0f;

TEST(PostProcessingPasses, AntialiasingSoftensEdgesOnly) {
    PostProcessingProfile profile;
    profile.antialiasing.SetEnabled(true);
    auto t = Picture(16, [](int x, int) { return glm::vec3(x < 8 ? 0.0f : 1.0f); });
    PostProcessingPasses::Apply(profile, *t, {0, 0, 16, 16});
    // Pixel 7 is black and the average of its four neighbours is 0.25; the result lies halfway, at
    // 0.125. Pixel 8 mirrors it: halfway between 1 and 0.75.
    EXPECT_NEAR(Rgb(*t, 7, 8).r, 0.125f, kByte);  // one white neighbour of four
    EXPECT_NEAR(Rgb(*t, 8, 8).r, 0.875f, kByte);
    EXPECT_NEAR(Rgb(*t, 3, 8).r, 0.0f, kByte);
    EXPECT_NEAR(Rgb(*t, 12, 8).r, 1.0f, kByte);
    EXPECT_NEAR(t->GetTexel(7, 8).a, 200.0f / 255.0f, 1e-6f);  // alpha kept
}

TEST(PostProcessingPasses, BloomSpreadsWhatIsBrightAndLeavesTheRest) {
    PostProcessingProfile profile;
    profile.bloom.SetEnabled(true);
    BloomSettings s;
    s.threshold = 0.6f;
    s.softKnee = 0.0f;
    s.intensity = 1.0f;
    s.radius = 25.0f;  // 8 pixels of 32
    profile.bloom.SetSettings(s);
    auto t = Picture(32, [](int x, int y) {
        if (x >= 14 && x < 18 && y >= 14 && y < 18) {
            return glm::vec3(1.0f);
        }
        return x < 4 ? glm::vec3(0.5f) : glm::vec3(0.0f);  // below the threshold: no glow
    });
    PostProcessingPasses::Apply(profile, *t, {0, 0, 32, 32});
    // The square starts at x = 14, so these pixels were black and any light in them is glow, which
    // must weaken with distance. The pixel at x = 28 is 11 past the square's edge, beyond the 8
    // pixel radius.
    EXPECT_GT(Rgb(*t, 12, 16).r, 0.02f);
    EXPECT_GT(Rgb(*t, 13, 16).r, Rgb(*t, 11, 16).r);
    EXPECT_NEAR(Rgb(*t, 1, 30).r, 0.5f, kByte);
    EXPECT_NEAR(Rgb(*t, 28, 2).r, 0.0f, kByte);
}

TEST(PostProcessingPasses, ColourGradingAndTonemapping) {
    struct Case {
        const char* what;
        std::function<void(ColorGradingSettings&)> set;
        glm::vec3 in, out;
        float tolerance;
    };
    // The expected values follow from simple sums. One stop multiplies by 2, red without
    // saturation keeps its brightness share of 0.299, and a contrast of 2 takes 0.25 to (0.25 -
    // 0.5) * 2 + 0.5 = 0.
    const Case cases[] = {
        {"unchanged without a tonemapper",
         [](ColorGradingSettings&) {},
         {0.2f, 0.4f, 0.6f},
         {0.2f, 0.4f, 0.6f},
         kByte},
        {"an exposure of one stop doubles",
         [](ColorGradingSettings& g) { g.basic.postExposure = 1.0f; },
         {0.2f, 0.3f, 0.4f},
         {0.4f, 0.6f, 0.8f},
         kByte},
        {"no saturation is grey",
         [](ColorGradingSettings& g) { g.basic.saturation = 0.0f; },
         {1.0f, 0.0f, 0.0f},
         glm::vec3(0.299f),
         kByte},
        {"contrast spreads from mid grey",
         [](ColorGradingSettings& g) { g.basic.contrast = 2.0f; },
         {0.25f, 0.5f, 0.75f},
         {0.0f, 0.5f, 1.0f},
         kByte},
        {"a third of a turn of hue takes red to green",
         [](ColorGradingSettings& g) { g.basic.hueShift = 120.0f; },
         {1.0f, 0.0f, 0.0f},
         {0.0f, 1.0f, 0.0f},
         kByte},
        {"warmer is redder and less blue",
         [](ColorGradingSettings& g) { g.basic.temperature = 50.0f; },
         glm::vec3(0.5f),
         {0.55f, 0.5f, 0.45f},
         kByte},
        {"the neutral tonemapper keeps black and nearly white",
         [](ColorGradingSettings& g) { g.tonemapping.tonemapper = Tonemapper::Neutral; },
         {0.0f, 1.0f, 0.0f},
         {0.0f, 0.98f, 0.0f},
         0.02f},
        {"settings no float should hold are ignored",
         [](ColorGradingSettings& g) {
             // With a tolerance of 1 any stored colour passes, so this case asks only that Apply
             // gets through such settings.
             g.basic.postExposure = std::numeric_limits<float>::quiet_NaN();
             g.basic.saturation = std::numeric_limits<float>::infinity();
             g.tonemapping.tonemapper = Tonemapper::Neutral;
             g.tonemapping.neutralWhiteIn = 0.0f;
             g.tonemapping.neutralWhiteLevel = -1.0f;
         },
         glm::vec3(0.5f), glm::vec3(0.0f), 1.0f},
    };
    for (const Case& c : cases) {
        PostProcessingProfile profile;
        profile.colorGrading.SetEnabled(true);
        ColorGradingSettings g;
        // The tonemapper is turned off before the case's own change, so a case sees one operation
        // alone unless it picks a tonemapper itself.
        g.tonemapping.tonemapper = Tonemapper::None;
        c.set(g);
        profile.colorGrading.SetSettings(g);
        auto t = Picture(4, [&](int, int) { return c.in; });
        PostProcessingPasses::Apply(profile, *t, {0, 0, 4, 4});
        const glm::vec3 got = Rgb(*t, 1, 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], c.out[k], c.tolerance) << c.what << ", channel " << k;
        }
    }
}

TEST(PostProcessingPasses, OnlyTheCamerasAreaChanges) {
    PostProcessingProfile profile;
    profile.colorGrading.SetEnabled(true);
    ColorGradingSettings g;
    g.basic.saturation = 0.0f;
    g.tonemapping.tonemapper = Tonemapper::None;
    profile.colorGrading.SetSettings(g);
    auto t = Picture(8, [](int, int) { return glm::vec3(1, 0, 0); });
    // The area runs far past the right edge and is cut to the picture: x = 4 to 7 change, and x =
    // 3 is the last column left alone.
    PostProcessingPasses::Apply(profile, *t, {4, 0, 100, 8});
    EXPECT_NEAR(Rgb(*t, 3, 3).r, 1.0f, kByte);
    EXPECT_NEAR(Rgb(*t, 4, 3).r, 0.299f, kByte);
    EXPECT_NEAR(Rgb(*t, 7, 7).r, 0.299f, kByte);
    // Areas outside the picture or of no size change nothing.
    for (const Rect& area : {Rect{-50, -50, 10, 10}, Rect{2, 2, 0, 0},
                             Rect{std::numeric_limits<float>::quiet_NaN(), 0, 8, 8}}) {
        // Pixel (3, 3) would be inside the last area if its NaN were read as 0, so an unchanged
        // red shows that the area was refused.
        auto u = Picture(8, [](int, int) { return glm::vec3(1, 0, 0); });
        PostProcessingPasses::Apply(profile, *u, area);
        EXPECT_NEAR(Rgb(*u, 3, 3).r, 1.0f, kByte);
    }
}

}  // namespace
