/*
 * Builds the mesh widgets and mesh effects on a canvas and checks the geometry, colours and
 * touches they give. Geometry checks call Rebuild or ModifyMesh directly and read the vertices at
 * once; behaviour over time and the final picture need Frames. Touches go through Tap in screen
 * pixels, where (640, 360) is the canvas centre. Graphics share m_root, and one created later lies
 * over an earlier one, which the mask checks depend on. A second fixture drives the mask from Lua.
 */
#include <cmath>
#include <filesystem>

#include <gmock/gmock.h>

#include "engine/app/Files.h"
#include "engine/input/Input.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Snapshot.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include "tests/support/TempDir.h"
#include "tests/ui/CanvasFixture.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/widgets/CircleImage.h"
#include "ui/widgets/MaskHollow.h"
#include "ui/widgets/MeshEffects.h"
#include "ui/widgets/NoneImage.h"
#include "ui/widgets/SurroundImage.h"
#include "ui/widgets/VariousFloatGroup.h"

namespace {

using engine::Input;

/// Graphics centred on the 1280 × 720 overlay canvas (one unit a pixel).
class MeshWidgetTest : public canvastest::CanvasTest {
protected:
    // The size is set before the component is added, and the component may replace it: a
    // MaskHollow asked for at 10 by 10 ends at 1280 by 720.
    template <class T>
    T* Centred(const std::string& name, glm::vec2 size) {
        engine::RectTransform* rt = engine::RectTransform::Create(name, m_root);
        rt->SetSizeDelta(size);
        return rt->gameObject()->AddComponent<T>();
    }
    engine::Button* CentredButton(glm::vec2 size) {
        auto* button =
            Centred<engine::Image>("Button", size)->gameObject()->AddComponent<engine::Button>();
        button->onClick().AddListener([this] { ++m_clicks; });
        return button;
    }
    int m_clicks = 0;
};

TEST_F(MeshWidgetTest, RoundImagesAreFansOfTheirWidth) {
    auto* circle = Centred<CircleImage>("Avatar", {100, 60});
    circle->Rebuild();
    // One centre vertex and 64 on the rim. The radius is half the width, 100 / 2 = 50; the height
    // of 60 plays no part.
    ASSERT_EQ(circle->vertices().size(), 65u);
    EXPECT_EQ(circle->indices().size(), 64u * 3);
    for (size_t i = 1; i < circle->vertices().size(); ++i) {
        EXPECT_NEAR(glm::length(glm::vec2(circle->vertices()[i].position)), 50.0f, 1e-3f);
        EXPECT_EQ(circle->vertices()[i].uv0, glm::vec2(0.0f)) << "no sprite: all zero";
    }
    // A texture image maps the texture by width and height apart: the top of the circle,
    // 50 up, lies 50/60 of the texture above its centre.
    auto* raw = Centred<CircleRawImage>("Raw", {100, 60});
    raw->Rebuild();
    const auto& v = raw->vertices();
    EXPECT_EQ(v[0].uv0, glm::vec2(0.5f, 0.5f));
    EXPECT_NEAR(v[1].uv0.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v[17].position.y, 50.0f, 1e-3f);  // a quarter turn: segment 16
    // About 1.33: the circle is taller than its rectangle, so the coordinate runs past the
    // texture's edge and is not clamped.
    EXPECT_NEAR(v[17].uv0.y, 0.5f + 50.0f / 60.0f, 1e-4f);
}

TEST_F(MeshWidgetTest, RoundImageSegmentCountsAndSizesThatCannotMakeACircle) {
    auto* circle = Centred<CircleImage>("Avatar", {100, 60});
    circle->segementCount = 3;
    circle->Rebuild();
    EXPECT_EQ(circle->vertices().size(), 4u);
    // A triangle is rim, centre, next rim. The last one returns to vertex 1, so no rim vertex is
    // doubled to close the circle.
    EXPECT_THAT(circle->indices(), ::testing::ElementsAre(1, 0, 2, 2, 0, 3, 3, 0, 1));
    // Fewer than three segments enclose no area. The component already holds a good mesh, so a
    // refused count must also clear the old one.
    for (int segments : {2, 1, 0, -5}) {
        SCOPED_TRACE(segments);
        circle->segementCount = segments;
        circle->Rebuild();
        EXPECT_TRUE(circle->vertices().empty());
        EXPECT_TRUE(circle->indices().empty());
    }
    // No size on a side: nothing to divide the texture by; the coordinates stay finite.
    auto* raw = Centred<CircleRawImage>("Flat", {0, 0});
    raw->Rebuild();
    // The vertex count does not depend on the size. Dividing 0 by a width of 0 would give a
    // coordinate that is not a number.
    ASSERT_EQ(raw->vertices().size(), 65u);
    for (const auto& vertex : raw->vertices()) {
        EXPECT_TRUE(std::isfinite(vertex.uv0.x) && std::isfinite(vertex.uv0.y));
    }
}

TEST_F(MeshWidgetTest, HollowMaskMeshIsFourBandsAroundTheHole) {
    auto* mask = Centred<MaskHollow>("Mask", {10, 10});
    EXPECT_EQ(mask->rectTransform()->size(), glm::vec2(1280, 720)) << "sized to the view";
    mask->SetHollowRect({-50, -25, 100, 50});
    EXPECT_TRUE(mask->isVerticesDirty());
    mask->Rebuild();
    // Three groups of four, clockwise from the bottom left: the hole's corners, the outer corners,
    // and the hole's left and right edges carried to the outer border. The outer corners lie one
    // unit beyond the view: 1280 / 2 + 1 = 641 and 720 / 2 + 1 = 361.
    const glm::vec2 expected[12] = {{-50, -25},   {-50, 25},   {50, 25},   {50, -25},
                                    {-641, -361}, {-641, 361}, {641, 361}, {641, -361},
                                    {-50, -361},  {-50, 361},  {50, 361},  {50, -361}};
    ASSERT_EQ(mask->vertices().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(glm::vec2(mask->vertices()[i].position), expected[i]) << i;
    }
    // Two triangles a band, in the order left, top, right, bottom. The side bands take the full
    // height and the other two just the hole's width; an overlap would blend a translucent mask
    // twice.
    EXPECT_THAT(mask->indices(), ::testing::ElementsAre(4, 5, 9, 9, 8, 4, 1, 9, 10, 10, 2, 1, 11,
                                                        10, 6, 6, 7, 11, 8, 0, 3, 3, 11, 8));
    mask->SetHollowRect({-50, -25, 100, 50});
    EXPECT_FALSE(mask->isVerticesDirty()) << "the same rectangle changes nothing";
    // The gradient adds a thirteenth vertex in the middle with alpha 0, against 0.6 at the hole's
    // corners. Four triangles more than the eight of the bands make 12 * 3 indices.
    mask->gradient = true;
    mask->SetColor({0, 0, 0, 0.6f});
    mask->Rebuild();
    ASSERT_EQ(mask->vertices().size(), 13u);
    EXPECT_EQ(mask->vertices()[12].position, glm::vec3(0.0f));
    EXPECT_EQ(mask->vertices()[12].color, glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(mask->vertices()[0].color, glm::vec4(0, 0, 0, 0.6f));
    EXPECT_EQ(mask->indices().size(), 12u * 3);
}

TEST_F(MeshWidgetTest, TouchesInTheHoleReachTheButtonBeneath) {
    // Created first, so it lies under the mask. It spans 440 to 840 across, so both taps are over
    // it and the mask decides which arrives.
    CentredButton({400, 400});
    auto* mask = Centred<MaskHollow>("Mask", {10, 10});
    mask->SetHollowRect({-50, -25, 100, 50});
    int downs = 0;
    int ups = 0;
    mask->onHollowDown = [&downs] { ++downs; };
    mask->onHollowUp = [&ups] { ++ups; };
    Tap({640, 360});
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    Tap({700, 360});  // 60 right of the centre: on the mask
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    // On a canvas of scale factor 2 the hole covers twice the pixels.
    m_root->gameObject()->GetComponent<engine::Canvas>()->SetScaleFactor(2.0f);
    // Half the hole is 50 units, now 100 pixels: 90 from the centre is in the hole, where the mask
    // declines the touch, and 110 is outside.
    EXPECT_FALSE(mask->IsRaycastLocationValid({640 + 90, 360}, nullptr));
    EXPECT_TRUE(mask->IsRaycastLocationValid({640 + 110, 360}, nullptr));
}

class MaskScriptTest : public widgettest::WidgetTest {};

TEST_F(MaskScriptTest, ScriptsSetTheHoleAndHearTouchesInIt) {
    auto* mask =
        engine::RectTransform::Create("Mask", m_root)->gameObject()->AddComponent<MaskHollow>();
    engine::RectTransform* target = engine::RectTransform::Create("Target", m_root);
    target->SetSizeDelta({80, 40});
    target->SetAnchoredPosition({100, 0});
    Expose("mask", mask->gameObject());
    Expose("target", target);
    Expose("plain", target->gameObject());
    // In the Lua table z and w are the width and height. The second call replaces the first hole,
    // and a handler for an object without a mask is accepted without an error.
    ASSERT_TRUE(Run(R"(
        UguiLuaEvent.SetMaskHollowRect(objects.mask, {x = -50, y = -25, z = 100, w = 50})
        calls[#calls + 1] = "set"
        UguiLuaEvent.SetMaskHollowRectTrans(objects.mask, objects.target)
        UguiLuaEvent.MaskHollowDown(objects.mask, nil, function(go) calls[#calls + 1] = "down:" .. go.name end)
        UguiLuaEvent.MaskHollowUp(objects.mask, nil, function(go) calls[#calls + 1] = "up" end)
        UguiLuaEvent.MaskHollowDown(objects.plain, nil, function() calls[#calls + 1] = "never" end)
    )"));
    // The target is centred on (100, 0), so x is 100 - 80 / 2 = 60 and y is 0 - 40 / 2 = -20.
    EXPECT_EQ(mask->hollowRect(), engine::Rect(60, -20, 80, 40));
    Tap({640 + 100, 360});
    Tap({640, 360});
    EXPECT_EQ(Calls(), "set,down:Mask,up");
}

TEST_F(MeshWidgetTest, AnInvisibleAreaDrawsNothingAndStillTakesTouches) {
    auto* area = Centred<NoneImage>("Area", {200, 200});
    area->gameObject()->AddComponent<engine::Button>()->onClick().AddListener(
        [this] { ++m_clicks; });
    Tap({640, 360});
    EXPECT_TRUE(area->vertices().empty());
    EXPECT_EQ(m_clicks, 1);
    area->showImage = true;
    area->Rebuild();
    EXPECT_EQ(area->vertices().size(), 4u);
}

TEST_F(MeshWidgetTest, ColourScaleMultipliesAndClampsTheColourOnly) {
    auto* image = Centred<engine::Image>("Tinted", {10, 10});
    // At a scale of 2 the channels differ: 100 becomes 200, 200 would be 400 and is cut to 255,
    // and 50 becomes 100.
    image->SetColor({100 / 255.0f, 200 / 255.0f, 50 / 255.0f, 0.5f});
    auto* effect = image->gameObject()->AddComponent<ColorScale>();
    effect->scale = 2.0f;
    image->Rebuild();
    for (const auto& vertex : image->vertices()) {
        EXPECT_NEAR(vertex.color.r * 255, 200, 1e-3f);
        EXPECT_NEAR(vertex.color.g * 255, 255, 1e-3f);
        EXPECT_NEAR(vertex.color.b * 255, 100, 1e-3f);
        EXPECT_EQ(vertex.color.a, 0.5f);
    }
    effect->scale = -1.0f;
    image->Rebuild();
    EXPECT_EQ(glm::vec3(image->vertices()[0].color), glm::vec3(0.0f));
    effect->SetEnabled(false);
    image->Rebuild();
    EXPECT_NEAR(image->vertices()[0].color.g * 255, 200, 1e-3f);
}

TEST_F(MeshWidgetTest, MirrorFlipsInsideTheMeshBounds) {
    auto* image = Centred<engine::Image>("Flag", {40, 10});
    auto* mirror = image->gameObject()->AddComponent<Mirror>();
    // Vertices added by hand give bounds of -10 to 30, unlike the image's own -20 to 20. The flip
    // is -10 + 30 - x, so 0 goes to 20; about the rectangle's centre it would stay at 0.
    engine::VertexHelper vh;
    for (float x : {-10.0f, 0.0f, 30.0f}) {
        vh.AddVert({x, 1, 0}, glm::vec4(1), {});
    }
    mirror->ModifyMesh(vh);
    EXPECT_EQ(vh.vertices()[0].position.x, 30.0f);
    EXPECT_EQ(vh.vertices()[1].position.x, 20.0f);
    EXPECT_EQ(vh.vertices()[2].position.x, -10.0f);
    engine::VertexHelper empty;
    mirror->ModifyMesh(empty);
    EXPECT_TRUE(empty.vertices().empty());
}

TEST_F(MeshWidgetTest, IconSitsAtTheTopOfTheFirstDrawnCharacter) {
    auto* text = Centred<engine::Text>("Text", {200, 50});
    engine::RectTransform* icon = engine::RectTransform::Create("Icon", m_root);
    icon->SetAnchoredPosition({-120, -40});
    auto* align = text->gameObject()->AddComponent<AlignmentTopFirstVertex>();
    align->target = icon;
    // A blank (no height) and then a character 12 high whose top is at 20.
    engine::VertexHelper vh;
    const glm::vec2 blank[4] = {{0, 5}, {0, 5}, {4, 5}, {4, 5}};
    const glm::vec2 drawn[4] = {{4, 8}, {4, 20}, {10, 20}, {10, 8}};
    // Four vertices make a character. The blank's corners share y 5, so it is passed over and the
    // quad from 8 to 20 is measured.
    for (const auto* quad : {blank, drawn}) {
        for (int i = 0; i < 4; ++i) {
            vh.AddVert({quad[i], 0}, glm::vec4(1), {});
        }
    }
    align->ModifyMesh(vh);
    EXPECT_EQ(icon->anchoredPosition(), glm::vec2(-120, 22));
    // One vertex is less than a character: y goes to 0 instead of staying at 22, and x is kept.
    engine::VertexHelper few;
    few.AddVert({0, 50, 0}, glm::vec4(1), {});
    align->ModifyMesh(few);
    EXPECT_EQ(icon->anchoredPosition(), glm::vec2(-120, 0));
}

TEST_F(MeshWidgetTest, OneFloatReachesEveryActiveRendererBelow) {
    engine::GameObject* group = engine::GameObject::Create("Group");
    auto* shown = engine::GameObject::Create("Shown")->AddComponent<engine::MeshRenderer>();
    shown->transform()->SetParent(group->transform(), false);
    auto* hidden = engine::GameObject::Create("Hidden")->AddComponent<engine::MeshRenderer>();
    hidden->transform()->SetParent(group->transform(), false);
    hidden->gameObject()->SetActive(false);
    auto* floats = group->AddComponent<VariousFloatGroup>();
    floats->propName = "_Glow";
    floats->propValue = 0.7f;
    Frames(1);
    EXPECT_EQ(shown->propertyBlock().GetFloat("_Glow"), 0.7f);
    // A property that was not set reads as 0, so this shows that the inactive renderer was
    // skipped.
    EXPECT_EQ(hidden->propertyBlock().GetFloat("_Glow"), 0.0f);
    // An empty name sets nothing.
    engine::GameObject* other = engine::GameObject::Create("Other");
    auto* lone = other->AddComponent<engine::MeshRenderer>();
    other->AddComponent<VariousFloatGroup>();
    Frames(1);
    EXPECT_TRUE(lone->propertyBlock().isEmpty());
}

TEST_F(MeshWidgetTest, TheShimmerFollowsTheDeviceTilt) {
    // A fixed step makes the easing predictable: a frame covers speed * step = 3 * 0.1 = 0.3 of
    // the distance left to the tilt.
    m_runtime.simulatedClock()->SetFrameStep(0.1);
    auto* image = Centred<SurroundImage>("Shine", {100, 100});
    image->material = std::make_shared<engine::Material>("shine", nullptr);
    auto* gravity = image->gameObject()->AddComponent<SurroundImageGravity>();
    gravity->speed = 3.0f;
    Input::SetAcceleration({1, -1, 0});
    Frames(1);
    // From 0 towards 1 the first frame gives 0.3; the second gives 0.3 + 0.3 * (1 - 0.3) = 0.51.
    EXPECT_NEAR(image->balanceX, 0.3f, 1e-4f);
    EXPECT_NEAR(image->balanceY, -0.3f, 1e-4f);
    Frames(1);
    EXPECT_NEAR(image->balanceX, 0.51f, 1e-4f);
    gravity->SetEnabled(false);
    Frames(1);
    const glm::vec4 value = image->material->GetVector("WP_SURROUND");
    EXPECT_NEAR(value.x, 0.51f, 1e-4f);
    EXPECT_EQ(value.z, 0.1f);
    EXPECT_EQ(value.w, 0.2f);
}

TEST_F(MeshWidgetTest, SnapshotShowsTheRoundImageAndTheHole) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(engine::Snapshot::Configure({(dir.path() / "shots").string(), 0, 128, 72}, &error))
        << error;
    m_root->gameObject()->GetComponent<engine::Canvas>()->SetScaleFactor(0.1f);  // 1280 × 720 units
    // At a tenth of a pixel a unit the circle's radius of 200 is 20 pixels and the hole reaches 10
    // from the picture's centre, (64, 36). The mask is made second so that it covers the circle.
    auto* circle = Centred<CircleImage>("Avatar", {400, 400});
    circle->SetColor({1, 0, 0, 1});
    auto* mask = Centred<MaskHollow>("Mask", {10, 10});
    mask->SetColor({0, 0, 1, 1});
    mask->SetHollowRect({-100, -100, 200, 200});
    // This frame builds the meshes. The picture is asked for after it, and another frame runs
    // before the file is read.
    Frames(1);
    const std::string shot = engine::Snapshot::Take("widgets");
    Frames(1);
    const auto bytes = engine::ReadFileBytes(shot);
    ASSERT_TRUE(bytes);
    const auto picture = engine::Texture2D::Decode(*bytes, "shot");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetTexel(64, 36), glm::vec4(1, 0, 0, 1)) << "the circle in the hole";
    EXPECT_EQ(picture->GetTexel(5, 5), glm::vec4(0, 0, 1, 1)) << "the mask";
    // 15 pixels from the centre lies between the hole's edge at 10 and the circle's at 20, so blue
    // must hide red.
    EXPECT_EQ(picture->GetTexel(64 + 15, 36), glm::vec4(0, 0, 1, 1)) << "the mask over the circle";
    // The settings belong to the class, not to an object of this test, so they would outlast it.
    engine::Snapshot::Configure({});
}

}  // namespace
