/*
 * Draws small scenes and texture blits and checks the result in two ways: whole pictures against
 * stored references, and chosen pixels against values worked out by hand. The scene tests add
 * objects, draw once through the fixture's camera and read the returned picture, in which row 0 is
 * the bottom. The brush tests go round the camera: they set the brush material's properties and
 * blit between textures, so its values carry over from one blit to the next until they are set
 * again.
 */
#include <gmock/gmock.h>

#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"

#include "tests/engine/render/RenderFixture.h"
#include "tests/support/PictureCompare.h"

using namespace engine;
using testsupport::MatchesReference;

namespace {

using RenderReferenceTest = enginetest::RenderTest;

// Scales a texel to the range 0 to 255, so that expectations read as byte values. The fixture's
// background of 0.1 is 25.5 on that scale and is expected as 26.
glm::vec4 Pixel(const RenderTexture& t, int x, int y) {
    return t.GetTexel(x, y) * 255.0f;
}

// Makes a square texture with one texel per cell, so Checker(8) is 8 by 8 texels. Cell (0, 0) is
// light, and a cell is light wherever x + y is even.
std::shared_ptr<Texture2D> Checker(int cells) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const bool light = (x + y) % 2 == 0;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(light ? 240 : 30),
                                     static_cast<uint8_t>(light ? 220 : 60),
                                     static_cast<uint8_t>(light ? 40 : 160), 255});
        }
    }
    auto texture = std::make_shared<Texture2D>("checker", cells, cells, std::move(rgba));
    // Point filtering keeps the cell borders hard when the few texels are spread over many pixels.
    texture->SetFilterMode(FilterMode::Point);
    return texture;
}

}  // namespace

TEST_F(RenderReferenceTest, LitCube) {
    // Only colour and direction are set; the rest of the light is the component's defaults, so a
    // changed default shows up against the reference picture.
    GameObject* sun = GameObject::Create("Sun");
    sun->AddComponent<Light>()->SetColor({1, 0.95f, 0.9f, 1});
    sun->transform()->SetEulerAngles({50, 60, 0});
    AddMesh("Cube", enginetest::CubeMesh(),
            enginetest::MakeMaterial("Standard", {0.9f, 0.3f, 0.2f, 1}), {0, 0, 0}, {-25, 35, 0});
    const RenderTexture& picture = Draw();
    EXPECT_TRUE(MatchesReference(picture, "lit_cube"));
    // Three faces show, each its own shade of the one colour; the corners are background.
    EXPECT_EQ(Pixel(picture, 1, 1), glm::vec4(26, 26, 26, 255));
}

TEST_F(RenderReferenceTest, TexturedQuadInPerspective) {
    auto material = enginetest::MakeMaterial("Unlit/Texture");
    material->SetMainTexture(Checker(8));
    // Tilted away: a texture that is not perspective-correct bends its rows.
    AddMesh("Floor", enginetest::QuadMesh(), material, {0, -0.3f, 0}, {60, 0, 0})
        ->transform()
        ->SetLocalScale({2.5f, 2.5f, 1});
    EXPECT_TRUE(MatchesReference(Draw(), "textured_quad"));
}

TEST_F(RenderReferenceTest, NearerFacesHideFartherOnesWhateverTheOrder) {
    // Near red first, far green second, then a transparent blue pane in front of both.
    AddMesh("Near", enginetest::QuadMesh(), enginetest::MakeMaterial("Unlit/Color", {1, 0, 0, 1}),
            {-0.25f, 0, 0});
    AddMesh("Far", enginetest::QuadMesh(), enginetest::MakeMaterial("Unlit/Color", {0, 1, 0, 1}),
            {0.25f, 0.25f, 1});
    AddMesh("Pane", enginetest::QuadMesh(),
            enginetest::MakeMaterial("Transparent/Color", {0, 0, 1, 0.5f}), {0.1f, -0.3f, -1});
    const RenderTexture& picture = Draw();
    EXPECT_TRUE(MatchesReference(picture, "depth_order"));
    // Both pixels lie in row 40, clear of the pane. For a quad one unit across, the pane's top is
    // 0.2 above the centre at distance 2, or 27.7 pixels a unit, which ends it near row 37.
    EXPECT_EQ(Pixel(picture, 32, 40), glm::vec4(255, 0, 0, 255)) << "red over green";
    // The red quad's right edge, x = 0.25 at 18.5 pixels a unit, falls near column 36. The green
    // one, at distance 4, reaches about column 42, so column 40 is green alone.
    EXPECT_EQ(Pixel(picture, 40, 40), glm::vec4(0, 255, 0, 255)) << "green where red is not";
}

TEST_F(RenderReferenceTest, SharedEdgesAreDrawnOnce) {
    // Two half-transparent triangles of one quad: any pixel drawn twice would be darker.
    AddMesh("Pane", enginetest::QuadMesh(),
            enginetest::MakeMaterial("Transparent/Color", {1, 1, 1, 0.5f}), {0, 0, -1.2f},
            {0, 0, 17});
    const RenderTexture& picture = Draw();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // A pixel is either background, 26, or covered by one layer of half white: 0.5 * 255 +
            // 0.5 * 26 = 140.5. A second layer would give about 198, outside both bands.
            const float r = Pixel(picture, x, y).r;
            ASSERT_TRUE(std::abs(r - 26) < 1.0f || std::abs(r - 140) < 1.5f)
                << x << ", " << y << ": " << r;
        }
    }
}

TEST_F(RenderReferenceTest, ClippingAndCullingAndLayers) {
    // A floor that passes under and behind the camera, a cube seen from inside (its faces
    // look away, so culling leaves nothing), and a cube on a layer the camera leaves out.
    AddMesh("Floor", enginetest::QuadMesh(),
            enginetest::MakeMaterial("Unlit/Color", {0.8f, 0.8f, 0.8f, 1}), {0, -1, 0}, {90, 0, 0})
        ->transform()
        ->SetLocalScale({100, 100, 1});
    // This is the camera's own position, so the camera sits at the cube's centre.
    AddMesh("Around", enginetest::CubeMesh(), enginetest::MakeMaterial("Unlit/Color", {1, 0, 0, 1}),
            {0, 0, -3});
    GameObject* hidden = AddMesh("Hidden", enginetest::CubeMesh(),
                                 enginetest::MakeMaterial("Unlit/Color", {0, 0, 1, 1}), {0, 0, 0});
    hidden->SetLayer(9);
    // The mask has one bit per layer; clearing bit 9 leaves out layer 9 and keeps the others.
    m_camera->SetCullingMask(~(1 << 9));
    const RenderTexture& picture = Draw();
    // 0.8 * 255 = 204. The camera looks level, so the horizon is at row 32, and row 2 meets the
    // floor about 1.9 units ahead. Row 34 below is just above the horizon, where either cube would
    // show if it were drawn.
    EXPECT_EQ(Pixel(picture, 32, 2), glm::vec4(204, 204, 204, 255)) << "the floor near the camera";
    EXPECT_EQ(Pixel(picture, 32, 60), glm::vec4(26, 26, 26, 255)) << "background above the horizon";
    EXPECT_EQ(Pixel(picture, 32, 34), glm::vec4(26, 26, 26, 255)) << "no cube";
}

TEST_F(RenderReferenceTest, BlitsCopyAndTheBrushStampsASoftDot) {
    auto canvas = std::make_shared<RenderTexture>(32, 16);
    auto brush = enginetest::MakeMaterial("Hidden/PainterBrush");
    brush->SetVector("_Point", {0.5f, 0.5f, 0, 0});
    brush->SetFloat("_CanvasAspect", 2.0f);
    // The dot is 1 / 4 of the canvas width, 32 / 4 = 8 texels. The aspect of 2 matches 32 by 16
    // and keeps it 8 texels high as well, so that it is round.
    brush->SetFloat("_BrushInvSize", 4.0f);  // a dot 8 texels across
    brush->SetFloat("_BrushHardness", 4.0f);
    brush->SetFloat("_BrushFlow", 1.0f);
    brush->SetVector("_BrushColor", {1, 0, 0, 1});
    // The canvas is both source and target here and in the next blit, so the stamp goes onto what
    // the canvas already holds.
    Graphics::Blit(canvas, canvas, brush, 0);
    EXPECT_EQ(canvas->GetTexel(16, 8), glm::vec4(0)) << "pass 0 clears";
    Graphics::Blit(canvas, canvas, brush, 1);
    EXPECT_EQ(canvas->GetTexel(16, 8), glm::vec4(1, 0, 0, 1)) << "the centre takes the colour";
    // The centre of this texel is (16.5, 3.5), about 4.5 texels from the dot's centre at (16, 8)
    // and so beyond its radius of 4.
    EXPECT_EQ(canvas->GetTexel(16, 3), glm::vec4(0)) << "a round dot: nothing 5 texels above";
    // The centre of texel 19 is about 3.5 texels out: still inside the radius, but in the fading
    // rim.
    EXPECT_GT(canvas->GetTexel(19, 8).a, 0.0f);
    EXPECT_LT(canvas->GetTexel(19, 8).a, 1.0f) << "the edge is soft";

    // Without a material, a blit between textures of one size has to reproduce each texel exactly.
    auto copy = std::make_shared<RenderTexture>(32, 16);
    Graphics::Blit(canvas, copy);
    EXPECT_EQ(copy->texels(), canvas->texels());
}

// A stamp visits only its dot: at an edge the rest is cut off, a brush without size or a
// point that is not a number leaves everything, and a stamp from another texture copies it.
TEST_F(RenderReferenceTest, TheBrushTouchesOnlyItsDot) {
    auto brush = enginetest::MakeMaterial("Hidden/PainterBrush");
    brush->SetFloat("_CanvasAspect", 2.0f);
    brush->SetFloat("_BrushHardness", 4.0f);
    brush->SetFloat("_BrushFlow", 1.0f);
    brush->SetVector("_BrushColor", {1, 0, 0, 1});
    // Counts texels whose alpha is not zero: there are four values to a texel and alpha is the
    // fourth, hence the start at 3 and the step of 4. The cases that expect 0 rely on a new canvas
    // having zero alpha.
    const auto painted = [](const RenderTexture& t) {
        int n = 0;
        for (size_t i = 3; i < t.texels().size(); i += 4) {
            n += t.texels()[i] != 0 ? 1 : 0;
        }
        return n;
    };
    struct Case {
        const char* name;
        glm::vec2 point;
        float invSize;
        int paintedAtLeast, paintedAtMost;
    };
    // The bounds come from the dot's area. A dot 8 texels across covers about 50, so 30 to 64
    // allows for the soft rim and stops at its 8 by 8 square; half a dot gets half of that. The
    // huge one must fill all 512 texels.
    const Case cases[] = {
        {"in the middle", {0.5f, 0.5f}, 4.0f, 30, 64},
        {"half off the left edge", {0.0f, 0.5f}, 4.0f, 15, 32},
        {"off the texture", {3.0f, -2.0f}, 4.0f, 0, 0},
        {"no size", {0.5f, 0.5f}, 0.0f, 0, 0},
        {"a negative size", {0.5f, 0.5f}, -4.0f, 0, 0},
        {"a point not a number", {NAN, 0.5f}, 4.0f, 0, 0},
        {"a huge dot", {0.5f, 0.5f}, 1e-30f, 32 * 16, 32 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each case keeps one case's paint out of the next count.
        auto canvas = std::make_shared<RenderTexture>(32, 16);
        brush->SetVector("_Point", {c.point.x, c.point.y, 0, 0});
        brush->SetFloat("_BrushInvSize", c.invSize);
        Graphics::Blit(canvas, canvas, brush, -1);
        EXPECT_GE(painted(*canvas), c.paintedAtLeast);
        EXPECT_LE(painted(*canvas), c.paintedAtMost);
    }

    auto under = std::make_shared<RenderTexture>(32, 16);
    // The 4 by 4 checker is stretched over 32 by 16, so each cell covers 8 by 4 texels.
    Graphics::Blit(Checker(4), under);
    auto out = std::make_shared<RenderTexture>(32, 16);
    // The loop leaves the huge dot's size in the shared brush, so point and size are set again
    // before this stamp.
    brush->SetVector("_Point", {0.5f, 0.5f, 0, 0});
    brush->SetFloat("_BrushInvSize", 4.0f);
    Graphics::Blit(under, out, brush, 1);
    EXPECT_EQ(out->GetTexel(0, 0), under->GetTexel(0, 0)) << "outside the dot: the source";
    EXPECT_EQ(out->GetTexel(16, 8), glm::vec4(1, 0, 0, 1));
}

TEST_F(RenderReferenceTest, LinesAreRibbonsFacingTheViewer) {
    auto* line = GameObject::Create("Line")->AddComponent<LineRenderer>();
    // The ends are 18.5 pixels either side of the middle, near columns 13 and 50. Columns 16 and
    // 48 are thus just inside, where the blend is still almost pure, and column 55 is outside. The
    // width of 0.25 is about 4.6 pixels, far short of row 40.
    line->SetPositions({{-1, 0, 0}, {1, 0, 0}});
    line->SetStartWidth(0.25f);
    line->SetEndWidth(0.25f);
    line->SetStartColor({1, 0, 0, 1});
    line->SetEndColor({0, 0, 1, 1});
    // The material keeps its default white, so the colours seen are the line's own.
    line->SetSharedMaterial(enginetest::MakeMaterial("Unlit/Color"));
    const RenderTexture& picture = Draw();
    const glm::vec4 left = Pixel(picture, 16, 32), right = Pixel(picture, 48, 32);
    EXPECT_GT(left.r, 200.0f) << "red at the start";
    EXPECT_GT(right.b, 200.0f) << "blue at the end";
    EXPECT_EQ(Pixel(picture, 32, 40), glm::vec4(26, 26, 26, 255)) << "thin: nothing above it";
    EXPECT_EQ(Pixel(picture, 55, 32), glm::vec4(26, 26, 26, 255)) << "nothing past its end";
}
