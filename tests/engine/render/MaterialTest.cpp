/*
 * Tests that materials are built from JSON text, that shaders and property ids are found by name,
 * and that a renderer keeps its own copy of a material. Parse takes the text, a name that
 * reappears in error messages, an optional error string and an optional callback that turns a
 * texture name into a texture. Refused text gives null and a reason, so the accepting tests stop
 * at ASSERT_NE before they use the result. Shader globals belong to the runtime held by the
 * fixture, which one test replaces with a second runtime.
 */
#include <gmock/gmock.h>

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

#include "tests/engine/EngineFixture.h"

using namespace engine;
using ::testing::HasSubstr;

namespace {

using MaterialTest = enginetest::EngineTest;

}  // namespace

TEST_F(MaterialTest, ParsesPropertiesAndLooksTexturesUp) {
    const auto skin = std::make_shared<Texture2D>("skin.png", 1, 1);
    // The null third argument leaves out the error text. The callback knows one texture name and
    // answers null for others, which is how "missing.png" becomes a texture that cannot be found.
    const auto material = Material::Parse(
        R"({"shader": "Unlit/Texture", "renderQueue": 2450, "properties": {
              "_Color": [1, 0.5, 0, 1], "_Glossiness": 0.25, "_MainTex": "skin.png",
              "_Detail": "missing.png",
              "_M": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1]}})",
        "body", nullptr,
        [&](std::string_view name) { return name == "skin.png" ? skin : nullptr; });
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->shaderName(), "Unlit/Texture");
    EXPECT_EQ(material->shader()->kind(), ShadingKind::Unlit);
    EXPECT_EQ(material->renderQueue(), 2450);
    EXPECT_EQ(material->color(), glm::vec4(1, 0.5f, 0, 1));
    EXPECT_FLOAT_EQ(material->GetFloat("_Glossiness"), 0.25f);
    EXPECT_EQ(material->mainTexture(), skin);
    EXPECT_FALSE(material->HasProperty("_Detail")) << "a texture that is not there stays unset";
    // The name that was not found is still listed, in the order of the text, so a caller can see
    // which textures the material asked for.
    EXPECT_THAT(material->textureNames(), ::testing::ElementsAre("skin.png", "missing.png"));
    // The matrix is symmetric, so this checks the values but cannot tell row order from column
    // order.
    EXPECT_EQ(material->GetMatrix(Shader::PropertyToID("_M")),
              glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 2, 0, 0), glm::vec4(0, 0, 2, 0),
                        glm::vec4(0, 0, 0, 1)));
    const auto plain = Material::Parse(R"({"shader": "Lit"})", "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->color(), glm::vec4(1));
    EXPECT_EQ(plain->renderQueue(), kRenderQueueGeometry);
}

TEST_F(MaterialTest, RefusesTextThatIsNotAMaterial) {
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "not a JSON object"},
        {"{", "not a JSON object"},
        {R"({"properties": {}})", "\"shader\" must be a text"},
        {R"({"shader": ""})", "\"shader\" must be a text"},
        {R"({"shader": "Lit", "properties": []})", "\"properties\" must be an object"},
        {R"({"shader": "Lit", "renderQueue": 1.5})", "\"renderQueue\" must be a whole number"},
        {R"({"shader": "Lit", "properties": {"_Color": [1, 2, 3]}})", "property \"_Color\""},
        {R"({"shader": "Lit", "properties": {"_On": true}})", "property \"_On\""},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(Material::Parse(text, "m", &error), nullptr);
        EXPECT_THAT(error, HasSubstr(reason));
        EXPECT_THAT(error, ::testing::StartsWith("material m: "));
    }
}

TEST_F(MaterialTest, ShaderKindsComeFromTheName) {
    // Part of a path can decide the kind: "Legacy Shaders/Transparent/Diffuse" is Transparent
    // although "Mobile/Diffuse" is Lit. "Standard" has no such part and ends up as Lit.
    const std::pair<const char*, ShadingKind> cases[] = {
        {"UI/Default", ShadingKind::UI},
        {"Hidden/PainterBrush", ShadingKind::Brush},
        {"Hidden/DepthOnly", ShadingKind::DepthOnly},
        {"Hidden/Blit", ShadingKind::Blit},
        {"Particles/Additive", ShadingKind::Additive},
        {"Legacy Shaders/Transparent/Diffuse", ShadingKind::Transparent},
        {"Unlit/Texture", ShadingKind::Unlit},
        {"Standard", ShadingKind::Lit},
        {"Mobile/Diffuse", ShadingKind::Lit},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(Shader::KindForName(name), kind) << name;
    }
    EXPECT_EQ(Shader::Find("Standard"), Shader::Find("Standard"));
    EXPECT_EQ(Shader::Find(""), nullptr);
    EXPECT_EQ(Shader::Find("Particles/Additive")->renderQueue(), kRenderQueueTransparent);
    EXPECT_EQ(Shader::Find("Hidden/PainterBrush")->passCount(), 2);

    const int id = Shader::PropertyToID("_ShadowTest");
    EXPECT_NE(id, 0);
    EXPECT_EQ(Shader::PropertyToID("_ShadowTest"), id);
    EXPECT_EQ(Shader::PropertyName(id), "_ShadowTest");
    EXPECT_EQ(Shader::PropertyName(-3), "");
}

TEST_F(MaterialTest, GlobalsBelongToTheirClient) {
    const int id = Shader::PropertyToID("WP_ControlParams");
    Shader::SetGlobalVector(id, {0.5f, 2, 0, 1});
    EXPECT_EQ(Shader::GetGlobalVector(id), glm::vec4(0.5f, 2, 0, 1));
    // The first runtime is destroyed before the second is made. The id is the one used above, so a
    // zero vector means the value went with its runtime, not that another property was asked for.
    m_runtime.reset();
    engine::Runtime other;
    EXPECT_EQ(Shader::GetGlobalVector(id), glm::vec4(0)) << "a new client starts without it";
}

TEST_F(MaterialTest, ARendererMakesItsOwnCopyOnce) {
    GameObject* go = GameObject::Create("Box");
    auto* renderer = go->AddComponent<Renderer>();
    EXPECT_EQ(renderer->material(), nullptr);
    auto shared = std::make_shared<Material>("gold", Shader::Find("Lit"));
    shared->SetColor({1, 0.8f, 0, 1});
    renderer->SetSharedMaterial(shared);
    // This call makes the copy and also puts it in the shared slot, so later calls to either
    // getter return the same object and the original stays free for other renderers.
    const auto own = renderer->material();
    ASSERT_NE(own, shared);
    EXPECT_EQ(own->name(), "gold (Instance)");
    EXPECT_EQ(renderer->material(), own);
    EXPECT_EQ(renderer->sharedMaterial(), own);
    own->SetColor({0, 0, 1, 1});
    EXPECT_EQ(shared->color(), glm::vec4(1, 0.8f, 0, 1));

    // The block's values stay with the renderer beside its material: they can be read back from
    // the renderer, while the material never gains the property.
    MaterialPropertyBlock block;
    block.SetFloat("_Shine", 0.2f);
    renderer->SetPropertyBlock(block);
    MaterialPropertyBlock read;
    renderer->GetPropertyBlock(read);
    EXPECT_FLOAT_EQ(read.GetFloat("_Shine"), 0.2f);
    EXPECT_FALSE(own->HasProperty("_Shine"));
}
