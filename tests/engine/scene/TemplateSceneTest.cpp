/*
 * Checks the way from JSON text to live objects. Template::Parse checks the text and gives a
 * template or a reason, Instantiate builds the object tree, fills in the fields and then runs the
 * hooks, while SceneManager and Resources find templates by name. Recorder and Linker serve as
 * probes: one holds a plain field, the other a reference to another object of the same template.
 * Scene loads and unloads take effect at the end of a frame, so those tests step one before
 * looking at the result.
 */
#include <fstream>

#include <gmock/gmock.h>

#include "engine/render/Material.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TemplateFields.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/TempDir.h"

using ::testing::ElementsAre;
using namespace engine;
using namespace enginetest;

namespace {

/// Points at another object of its template.
class Linker : public Behaviour {
    ENGINE_COMPONENT(Linker)
public:
    GameObject* target = nullptr;
    Recorder* targetRecorder = nullptr;
    // Reads one key twice, as the object and as the Recorder on it. This works only if the target
    // already has its components when the fields are read.
    void ReadFields(const TemplateReader& r) override {
        target = r.GetObject("target");
        targetRecorder = r.GetComponent<Recorder>("target");
    }
    // The object is enough, since ReadFields gets targetRecorder from the same key.
    void WriteFields(TemplateWriter& w) const override { w.SetObject("target", target); }
};
ENGINE_DEFINE_COMPONENT(Linker, Behaviour)

class TemplateSceneTest : public EngineTest {
protected:
    // Has to come before any template naming "Linker" is instantiated, or the component would be
    // left out with an error.
    TemplateSceneTest() { ComponentRegistry::Add<Linker>(); }

    // Reports the parser's reason as a test failure but still returns null. It can't use
    // ASSERT_NE, which needs a function returning void.
    std::shared_ptr<Template> Parse(const std::string& text) {
        std::string error;
        auto t = Template::Parse(text, "test", &error);
        EXPECT_NE(t, nullptr) << error;
        return t;
    }
};

// The reference on the root names a child that comes later in the text, so it can't be resolved
// while the root is being built. Its path starts with the template's own root name, and still
// holds when the instance is called "Panel(Clone)".
constexpr const char* kPanelTemplate = R"({
  "name": "Panel", "layer": 5, "tag": "UI",
  "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
  "components": [{"type": "Linker", "fields": {"target": {"$ref": "Panel/Button"}}}],
  "children": [
    {"name": "Button", "components": [{"type": "Recorder", "fields": {"fieldValue": 7}}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Recorder"}]}
  ]
})";

TEST_F(TemplateSceneTest, InstantiateBuildsTreeResolvesReferencesThenRunsLifecycle) {
    auto t = Parse(kPanelTemplate);
    GameObject* go = Instantiate(*t);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name(), "Panel(Clone)");
    EXPECT_EQ(go->layer(), 5);
    EXPECT_TRUE(go->CompareTag("UI"));
    EXPECT_NEAR(go->transform()->localPosition().y, 2.0f, 1e-6);
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 90.0f, 1e-3);
    auto* linker = go->GetComponent<Linker>();
    // The path is relative to the transform it is asked on and leaves out that object's own name.
    GameObject* button = go->transform()->Find("Button")->gameObject();
    EXPECT_EQ(linker->target, button);
    EXPECT_EQ(linker->targetRecorder, button->GetComponent<Recorder>());
    EXPECT_EQ(linker->targetRecorder->fieldValue, 7);
    // Fields were read before any hook, and the inactive child is not awoken.
    EXPECT_THAT(Calls(), ElementsAre("Button.Awake", "Button.OnEnable"));
}

TEST_F(TemplateSceneTest, CloneCopiesTemplateFieldsOnlyAndKeepsInnerReferencesInside) {
    GameObject* original = Instantiate(*Parse(kPanelTemplate));
    auto* rec = original->transform()->Find("Button")->gameObject()->GetComponent<Recorder>();
    // Differs from the 7 in the template, so 11 in the copy proves that the live object was copied
    // and not its template.
    rec->fieldValue = 11;
    // Lets runtimeCounter rise above zero. Without that, the zero expected in the copy would prove
    // nothing.
    Frames(3);
    ASSERT_GT(rec->runtimeCounter, 0);
    GameObject* copy = Instantiate(*original);
    auto* copyRec = copy->transform()->Find("Button")->gameObject()->GetComponent<Recorder>();
    EXPECT_EQ(copyRec->fieldValue, 11);
    EXPECT_EQ(copyRec->runtimeCounter, 0);
    // The copied reference aims at the copy's own button, not at the original's.
    EXPECT_EQ(copy->GetComponent<Linker>()->target, copyRec->gameObject());
    EXPECT_FALSE(copy->transform()->Find("Hidden")->gameObject()->activeSelf());
}

TEST_F(TemplateSceneTest, BadTemplatesAreRefusedWithAReason) {
    // Each text comes with the exact message expected. Numbers in a message give the place in the
    // tree: "0/0" is the first child of the first root.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "template 'bad' is not valid JSON"},
        {R"({"objects": []})", "template 'bad' has no objects"},
        {R"({"name": 3})", "template 'bad' object 0: \"name\" must be a string"},
        {R"({"components": [{"fields": {}}]})",
         "template 'bad' object 0: component 0 needs a \"type\" string"},
        {R"({"children": [{"active": "yes"}]})",
         "template 'bad' object 0/0: \"active\" must be true or false"},
    };
    for (const auto& [text, reason] : cases) {
        std::string error;
        EXPECT_EQ(Template::Parse(text, "bad", &error), nullptr) << text;
        EXPECT_EQ(error, reason);
    }
}

TEST_F(TemplateSceneTest, UnknownComponentTypeIsLeftOutWithAnError) {
    GameObject* go = Instantiate(*Parse(R"({"name": "A", "components": [{"type": "Nope"}]})"));
    ASSERT_NE(go, nullptr);
    // Only the transform is left: the object is still created without its unknown component.
    EXPECT_EQ(go->components().size(), 1u);
    EXPECT_TRUE(m_log.Contains(LogType::Error,
                               "template 'test': unknown component type 'Nope' on 'A' left out"));
}

TEST_F(TemplateSceneTest, SingleLoadReplacesScenesButKeepsSurvivors) {
    SceneManager::RegisterScene("town", Parse(R"({"objects": [
        {"name": "Square", "components": [{"type": "Recorder"}]}, {"name": "Well"}]})"));
    GameObject* keeper = GameObject::Create("Keeper");
    DontDestroyOnLoad(keeper);
    GameObject* doomed = GameObject::Create("Doomed");
    doomed->AddComponent<Recorder>();
    Calls().clear();
    // Only asks for the load. Doomed therefore still gets a full frame of hooks before it is
    // destroyed, and Square is not awoken until that is done.
    auto op = SceneManager::LoadSceneAsync("town");
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(op->isDone());
    Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    // The old scene lives out the frame; the new one arrives at its end.
    EXPECT_THAT(Calls(), ElementsAre("Doomed.Start", "Doomed.FixedUpdate", "Doomed.Update",
                                     "Doomed.LateUpdate", "Doomed.OnDisable", "Doomed.OnDestroy",
                                     "Square.Awake", "Square.OnEnable"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "town");
    // Square and Well. Keeper is alive but does not count among the new scene's roots.
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 2u);
    EXPECT_EQ(GameObject::Find("Keeper"), keeper);
    EXPECT_EQ(GameObject::Find("Doomed"), nullptr);
}

TEST_F(TemplateSceneTest, AdditiveLoadAndUnload) {
    SceneManager::RegisterScene("extra", Parse(R"({"name": "Extra"})"));
    GameObject::Create("Base");
    // Additive leaves the current scene in place, so Base stays and there are two scenes after the
    // frame.
    SceneManager::LoadScene("extra", LoadSceneMode::Additive);
    Frames(1);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_NE(GameObject::Find("Base"), nullptr);
    EXPECT_NE(GameObject::Find("Extra"), nullptr);
    ASSERT_NE(SceneManager::UnloadSceneAsync("extra"), nullptr);
    Frames(1);
    EXPECT_EQ(GameObject::Find("Extra"), nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    // An unknown name gives no operation at all, so callers have to check for null before using
    // the result.
    EXPECT_EQ(SceneManager::LoadSceneAsync("missing"), nullptr);
    EXPECT_TRUE(
        m_log.Contains(LogType::Error, "Scene 'missing' couldn't be loaded: no such scene"));
}

TEST_F(TemplateSceneTest, SceneSourceIsAskedForUnregisteredNames) {
    std::vector<std::string> asked;
    auto content = Parse(R"({"name": "FromBundle"})");
    // Stands in for content from elsewhere: it notes each name it is asked for and knows just one
    // of them.
    SceneManager::SetSceneSource([&](std::string_view name) -> std::shared_ptr<const Template> {
        asked.emplace_back(name);
        return name == "level1" ? content : nullptr;
    });
    EXPECT_TRUE(SceneManager::LoadScene("level1"));
    Frames(1);
    EXPECT_NE(GameObject::Find("FromBundle"), nullptr);
    // One load asks the source once.
    EXPECT_THAT(asked, ElementsAre("level1"));
}

TEST_F(TemplateSceneTest, FindByNameAndPath) {
    GameObject* canvas = Instantiate(*Parse(R"({"name": "Canvas", "children": [
        {"name": "Panel", "children": [{"name": "Button"}]}]})"));
    // Instantiate added "(Clone)" to the name, and the paths below that begin with "Canvas" would
    // not match it.
    canvas->SetName("Canvas");
    GameObject* button = canvas->transform()->Find("Panel/Button")->gameObject();
    EXPECT_EQ(GameObject::Find("Button"), button);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), button);
    EXPECT_EQ(GameObject::Find("Panel/Button"), button);  // any object may start a path
    EXPECT_EQ(GameObject::Find("Canvas/Nope"), nullptr);
    button->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), nullptr);  // only active objects are found
}

TEST_F(TemplateSceneTest, ResourcesComeFromTheFolderAndStayInside) {
    testsupport::TempDir dir;
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // anything loads it. The same goes for the other files here.
    std::ofstream(dir.path() / "AudioManager.json") << R"({"name": "AudioManager"})";
    std::ofstream(dir.path() / "broken.json") << "{";
    std::ofstream(dir.path() / "notes.txt") << "hello";
    Resources::SetFolder(dir.path().string());
    auto t = Resources::LoadTemplate("AudioManager");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Resources::LoadTemplate("AudioManager"), t);  // cached
    EXPECT_EQ(Resources::LoadTemplate("Missing"), nullptr);
    EXPECT_EQ(Resources::LoadTemplate("broken"), nullptr);
    // The error comes from broken.json. A template that does not exist gives null without one.
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
    EXPECT_EQ(Resources::LoadText("notes"), "hello");
    // Names that lead out of the folder, by ".." or as an absolute path, give an empty result.
    EXPECT_EQ(Resources::LoadText("../notes"), std::nullopt);
    EXPECT_EQ(Resources::LoadTemplate("/etc/passwd"), nullptr);
    // Text can also be registered under a name, with no file behind it.
    Resources::AddText("mem", "in memory");
    EXPECT_EQ(Resources::LoadText("mem"), "in memory");

    // Materials: "name.mat", the same one each time; a broken one is an error, read once.
    std::ofstream(dir.path() / "UI-ImageMask.mat") << R"({"shader": "UI/ImageMask"})";
    std::ofstream(dir.path() / "bad.mat") << R"({"shader": 3})";
    auto mask = Resources::LoadMaterial("UI-ImageMask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->shaderName(), "UI/ImageMask");
    EXPECT_EQ(Resources::LoadMaterial("UI-ImageMask"), mask);
    EXPECT_EQ(Resources::LoadMaterial("bad"), nullptr);
    EXPECT_EQ(Resources::LoadMaterial("bad"), nullptr);
    // One error from broken.json and one from bad.mat. The second request for "bad" adds none, and
    // neither did the refused paths or the missing template.
    EXPECT_EQ(m_log.Count(LogType::Error), 2u);
    EXPECT_EQ(Resources::LoadMaterial("../UI-ImageMask"), nullptr);
}

}  // namespace
