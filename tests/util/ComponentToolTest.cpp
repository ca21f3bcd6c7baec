/*
 * Checks helpers that find, move, toggle and restart scene objects addressed by name or by
 * slash-separated path. The base fixture supplies a live runtime, a log capture and a node
 * builder; two derived fixtures add a fixed canvas tree and a tree of animators. Failed lookups
 * are observed twice, through the null, false or zero result and through the warning text. The
 * restart cases count how often each animator was enabled, then check that parents, local poses
 * and the helpers' shared caches are as they were before.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/app/Application.h"
#include "engine/core/Conventions.h"
#include "engine/core/Handle.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "tests/support/LogCapture.h"
#include "util/ComponentTool.h"
#include "util/ScreenTool.h"

using engine::Animator;
using engine::Camera;
using engine::Component;
using engine::GameObject;
using engine::LogType;
using engine::Transform;

namespace {

/// Runs its action once, the first time its object is deactivated.
class DisableHook : public engine::Behaviour {
    ENGINE_COMPONENT(DisableHook)

public:
    // May stay empty, in which case deactivation does nothing.
    std::function<void()> action;

protected:
    void OnDisable() override {
        if (action) {
            // The action is taken out before it runs, so a second deactivation during the call
            // cannot start it again. The local copy also keeps the function alive if the action
            // destroys this component.
            std::function<void()> run = std::exchange(action, nullptr);
            run();
        }
    }
};

ENGINE_DEFINE_COMPONENT(DisableHook, engine::Behaviour)

class ComponentToolTest : public ::testing::Test {
protected:
    // Without a parent the node stays at the top level. The false passed to SetParent keeps the
    // local pose, so a child takes on its parent's scale and offset.
    static GameObject* Node(const char* name, GameObject* parent = nullptr) {
        GameObject* go = GameObject::Create(name);
        if (parent != nullptr) {
            go->transform()->SetParent(parent->transform(), false);
        }
        return go;
    }

    bool Warned(const std::string& text) const { return m_log.Contains(LogType::Warning, text); }

    // Declared before the runtime, so it is built first and destroyed last and also catches what
    // is logged while the runtime starts and ends.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(ComponentToolTest, FindFromNameSkipsANamedNodeWithoutTheComponent) {
    // Both nodes carry the name but only the child has the camera. A search that gave up at the
    // first matching name would return null.
    GameObject* root = Node("X");
    GameObject* child = Node("X", root);
    auto* cam = child->AddComponent<Camera>();
    EXPECT_EQ(ComponentTool::FindFromName(root->transform(), "X", Camera::StaticType()), cam);
    EXPECT_EQ(ComponentTool::FindFromName<Camera>(root->transform(), "X"), cam);
}

TEST_F(ComponentToolTest, FindersWalkDepthFirstBelowTheRoot) {
    // Root { A (inactive) { X: Animator }, X: Camera + Animator, BtnOk: Camera }
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    auto* deepAnimator = Node("X", a)->AddComponent<Animator>();
    GameObject* x = Node("X", root);
    auto* xCamera = x->AddComponent<Camera>();
    x->AddComponent<Animator>();
    auto* okCamera = Node("BtnOk", root)->AddComponent<Camera>();
    // Done after the tree is built: the finders must still reach the animator below this inactive
    // node.
    a->SetActive(false);
    const Transform* r = root->transform();
    const engine::ComponentType& camType = Camera::StaticType();
    const engine::ComponentType& animType = Animator::StaticType();

    // The result is computed while the table is built, so rows can mix different finders and their
    // template forms.
    struct Case {
        const char* what;
        Component* found;
        Component* expected;
    };
    // Looking for an animator, the walk enters A and finds A/X before it reaches Root's own X,
    // which has one too. Looking for a camera, it passes A/X and takes Root's X. The empty start
    // accepts A and A/X by name, but neither has a camera, so the answer is again Root's X.
    const Case cases[] = {
        {"first child's subtree before the second child",
         ComponentTool::FindFromName(r, "X", animType), deepAnimator},
        {"a name match without the component goes on", ComponentTool::FindFromName(r, "X", camType),
         xCamera},
        {"no such name", ComponentTool::FindFromName(r, "Nope", camType), nullptr},
        {"null root", ComponentTool::FindFromName(nullptr, "X", camType), nullptr},
        {"name start", ComponentTool::FindFromNameStart(r, "Btn", camType), okCamera},
        {"empty start matches every name", ComponentTool::FindFromNameStart(r, "", camType),
         xCamera},
        {"start null root", ComponentTool::FindFromNameStart(nullptr, "B", camType), nullptr},
        {"path", ComponentTool::FindFromPath(r, "A/X", animType), deepAnimator},
        {"path to a node without it", ComponentTool::FindFromPath(r, "A/X", camType), nullptr},
        {"missing path", ComponentTool::FindFromPath(r, "A/Y", animType), nullptr},
        {"path null root", ComponentTool::FindFromPath(nullptr, "X", camType), nullptr},
        {"path template", ComponentTool::FindFromPath<Camera>(r, "BtnOk"), okCamera},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.what;
    }
}

class SceneToolTest : public ComponentToolTest {
protected:
    // Canvas { Panel { Button }, Hidden (inactive) }, Other { Panel2 }
    SceneToolTest() {
        // The base fixture's runtime is already alive when this body runs, which creating objects
        // relies on.
        canvas = Node("Canvas");
        panel = Node("Panel", canvas);
        button = Node("Button", panel);
        hidden = Node("Hidden", canvas);
        hidden->SetActive(false);
        Node("Panel2", Node("Other"));
    }

    GameObject* canvas;
    GameObject* panel;
    GameObject* button;
    GameObject* hidden;
};

TEST_F(SceneToolTest, SafeFindGoStartsAtAnActiveObjectThenFollowsThePath) {
    struct Case {
        const char* path;
        GameObject* expected;
    };
    // The first name is looked up among active objects at any depth, and each later name only
    // among the direct children of the one before. "Canvas/Button" therefore fails, because Button
    // is a grandchild, and "Hidden/Anything" fails at its first name.
    const Case cases[] = {
        {"Canvas/Panel/Button", button},
        {"Canvas", canvas},
        {"Button", button},         // the global lookup reaches below the top level
        {"Panel/Button", button},   // and so may the first name of a path
        {"Canvas/Hidden", hidden},  // below the first name inactive nodes count
        {"Hidden", nullptr},
        {"Hidden/Anything", nullptr},
        {"Canvas/Button", nullptr},
        {"Nope/Panel", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that an earlier row's warning cannot count for this one.
        m_log.Clear();
        EXPECT_EQ(ComponentTool::SafeFindGo(c.path, true), c.expected) << c.path;
        // Compares two truth values: the warning must appear exactly when the lookup fails.
        EXPECT_EQ(Warned(std::string("safeFindGo failed: ") + c.path), c.expected == nullptr)
            << c.path;
    }
    m_log.Clear();
    // With false as the second argument a failed lookup logs nothing.
    EXPECT_EQ(ComponentTool::SafeFindGo("Canvas/Nope", false), nullptr);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(SceneToolTest, SafeSetActiveAnswersWhetherTheFlagChanged) {
    auto* animator = button->AddComponent<Animator>();
    // The count of 1 comes from adding the animator to an active object. Setting the same state
    // again must not switch the object off and on.
    EXPECT_FALSE(ComponentTool::SafeSetActive("Canvas/Panel/Button", true));
    EXPECT_EQ(animator->enableCount(), 1);  // no restart for a state it already had

    EXPECT_TRUE(ComponentTool::SafeSetActive("Canvas/Hidden", true));
    EXPECT_TRUE(hidden->activeSelf());
    EXPECT_FALSE(ComponentTool::SafeSetActive("Canvas/Hidden", true));

    EXPECT_TRUE(ComponentTool::SafeSetActive("Canvas/Panel", false));
    EXPECT_FALSE(panel->activeSelf());
    // False can mean either that nothing changed or that nothing was found; only the warning tells
    // the two apart.
    EXPECT_FALSE(ComponentTool::SafeSetActive("Canvas/Nope", true));
    EXPECT_TRUE(Warned("safeFindGo failed: Canvas/Nope"));
}

TEST_F(SceneToolTest, SafeGetActiveReadsTheObjectsOwnFlag) {
    panel->SetActive(false);
    EXPECT_TRUE(ComponentTool::SafeGetActive("Canvas/Panel/Button"));  // inactive in hierarchy
    EXPECT_FALSE(ComponentTool::SafeGetActive("Canvas/Panel"));
    // A missing object reads as inactive, again with a warning to tell it from a real one.
    EXPECT_FALSE(ComponentTool::SafeGetActive("Canvas/Nope"));
    EXPECT_TRUE(Warned("safeFindGo failed: Canvas/Nope"));
}

TEST_F(SceneToolTest, SafePositionsAreLocalOrWorld) {
    // Canvas stands 10 along x, so the panel's local (1, 2, 3) is (11, 2, 3) in the world.
    canvas->transform()->SetPosition({10, 0, 0});
    panel->transform()->SetLocalPosition({1, 2, 3});
    EXPECT_EQ(ComponentTool::SafeGetPos("Canvas/Panel", true), glm::vec3(1, 2, 3));
    EXPECT_EQ(ComponentTool::SafeGetPos("Canvas/Panel", false), glm::vec3(11, 2, 3));

    // Placing the panel at the world origin needs a local x of -10 to cancel the offset of Canvas.
    EXPECT_TRUE(ComponentTool::SafeSetPos("Canvas/Panel", {0, 0, 0}, false));
    EXPECT_EQ(panel->transform()->localPosition(), glm::vec3(-10, 0, 0));
    EXPECT_TRUE(ComponentTool::SafeSetPos("Canvas/Panel", {4, 5, 6}, true));
    EXPECT_EQ(panel->transform()->position(), glm::vec3(14, 5, 6));

    // The result for a missing object equals a real position at the origin, so callers cannot tell
    // them apart by value.
    EXPECT_EQ(ComponentTool::SafeGetPos("Canvas/Nope", true), glm::vec3(0.0f));
    EXPECT_FALSE(ComponentTool::SafeSetPos("Canvas/Nope", {1, 1, 1}, true));
}

TEST_F(SceneToolTest, SafeGoScreenPosIsRelativeToTheScreenCentre) {
    // At a scale of 0.5 the 2560 by 1440 screen becomes a UI area of 1280 by 720, reaching 640 and
    // 360 from its centre.
    engine::Screen::SetResolution(2560, 1440);
    ScreenTool::scaleFactor() = 0.5f;
    auto* cam = Node("Camera")->AddComponent<Camera>();
    cam->SetOrthographic(true);
    // The orthographic size is half the visible height, so a world y of 5 lies on the top edge:
    // 1440 pixels, scaled to 720, less 360 gives 360.
    cam->SetOrthographicSize(5.0f);

    struct Case {
        glm::vec3 world;
        glm::vec3 expected;
    };
    const float halfWidth = 1280.0f * 0.5f;
    // The point behind the camera starts at 99999 on both axes and the centre is still subtracted,
    // giving 99359 and 99639. That keeps it far off the screen but not at exactly 99999.
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, 0}},
        {{0, 5, 10}, {0, 360, 0}},  // the top edge: half the UI height up
        {{0, 0, -10}, {99999.0f - halfWidth, 99999.0f - 360.0f, 0}},  // culled behind
    };
    for (const Case& c : cases) {
        button->transform()->SetPosition(c.world);
        const glm::vec3 pos = ComponentTool::SafeGoScreenPos("Canvas/Panel/Button", cam);
        EXPECT_NEAR(pos.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(pos.y, c.expected.y, 1e-3f);
        EXPECT_EQ(pos.z, 0.0f);
    }
    // A missing object gives the same result as one at the screen centre.
    EXPECT_EQ(ComponentTool::SafeGoScreenPos("Canvas/Nope", cam), glm::vec3(0.0f));
}

TEST_F(SceneToolTest, SafeGetComponentWarnsWhenTheObjectLacksIt) {
    auto* cam = panel->AddComponent<Camera>();
    EXPECT_EQ(ComponentTool::SafeGetComponent("Canvas/Panel", &Camera::StaticType()), cam);
    EXPECT_EQ(ComponentTool::SafeGetComponent<Camera>("Canvas/Panel"), cam);
    EXPECT_TRUE(m_log.lines().empty());

    EXPECT_EQ(ComponentTool::SafeGetComponent("Canvas/Panel", &Animator::StaticType()), nullptr);
    EXPECT_TRUE(Warned("safeGetComponent failed: Canvas/Panel com: Animator"));

    m_log.Clear();
    // A null type is answered with null and no warning, even though the object exists.
    EXPECT_EQ(ComponentTool::SafeGetComponent("Canvas/Panel", nullptr), nullptr);
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(ComponentTool::SafeGetComponent("Canvas/Nope", &Camera::StaticType()), nullptr);
    EXPECT_TRUE(Warned("safeFindGo failed: Canvas/Nope"));
    // When the object itself is missing, only the lookup warns; no second warning about the
    // component follows.
    EXPECT_EQ(m_log.Count(LogType::Warning), 1u);
}

TEST_F(SceneToolTest, SafeAddComponentAddsToTheObjectAtThePath) {
    // Hidden is inactive but can still be reached, because the path starts at the active Canvas.
    Component* added = ComponentTool::SafeAddComponent("Canvas/Hidden", &Animator::StaticType());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->gameObject(), hidden);
    EXPECT_EQ(ComponentTool::SafeAddComponent("Canvas/Hidden", nullptr), nullptr);
    EXPECT_EQ(ComponentTool::SafeAddComponent<Camera>("Canvas/Nope"), nullptr);
    // The component the object was created with plus the one animator: the null type and the
    // missing path added nothing.
    EXPECT_EQ(hidden->components().size(), 2u);
}

TEST_F(SceneToolTest, GetGoPathJoinsNamesFromTheTopLevel) {
    EXPECT_EQ(ComponentTool::GetGoPath(button), "Canvas/Panel/Button");
    EXPECT_EQ(ComponentTool::GetGoPath(canvas), "Canvas");
    EXPECT_EQ(ComponentTool::GetGoPath(nullptr), "");
    // The path finds its object again.
    EXPECT_EQ(ComponentTool::SafeFindGo(ComponentTool::GetGoPath(hidden), true), hidden);
}

TEST_F(ComponentToolTest, SetAllLayerGivesLayer9OnlyToPlayerWidgets) {
    GameObject* root = Node("Root");
    GameObject* widget = Node("Widget", root);
    widget->SetTag("PlayerWidget");
    GameObject* below = Node("Below", widget);
    GameObject* off = Node("Off", root);
    off->SetActive(false);
    GameObject* outside = Node("Outside");
    outside->SetLayer(3);
    GameObject* tree[] = {root, widget, below, off};

    // Layer 9 is a special case: the tagged node gets 9 and the others 8. The tag is not
    // inherited, so Below gets 8 although its parent is a widget, and the inactive Off is changed
    // as well.
    ComponentTool::SetAllLayer(root->transform(), 9);
    for (GameObject* go : tree) {
        EXPECT_EQ(go->layer(), go == widget ? 9 : 8) << go->name();
    }
    // Any other valid layer, such as this one, ignores the tag and goes to the whole tree.
    ComponentTool::SetAllLayer(root->transform(), 5);
    for (GameObject* go : tree) {
        EXPECT_EQ(go->layer(), 5) << go->name();
    }
    // 40 is refused and the old layer stays. One error is logged for the call, not one for each of
    // the four nodes.
    ComponentTool::SetAllLayer(root->transform(), 40);
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
    EXPECT_EQ(outside->layer(), 3);
}

TEST_F(ComponentToolTest, SetAllChildAnimatorEnableSparesTheRootsOwnAndInactiveOnes) {
    GameObject* root = Node("Root");
    auto* own = root->AddComponent<Animator>();
    auto* child = Node("Child", root)->AddComponent<Animator>();
    auto* grandchild = Node("Grandchild", child->gameObject())->AddComponent<Animator>();
    GameObject* off = Node("Off", root);
    auto* inactive = off->AddComponent<Animator>();
    // Switched off only after the animator was added, so the component's own enabled flag is still
    // true and would show a change.
    off->SetActive(false);

    ComponentTool::SetAllChildAnimatorEnable(root->transform(), false);
    EXPECT_TRUE(own->enabled());
    EXPECT_FALSE(child->enabled());
    EXPECT_FALSE(grandchild->enabled());
    EXPECT_TRUE(inactive->enabled());

    ComponentTool::SetAllChildAnimatorEnable(root->transform(), true);
    EXPECT_TRUE(child->enabled());
    EXPECT_TRUE(grandchild->enabled());
    // One enable from being added and one from being switched back on.
    EXPECT_EQ(child->enableCount(), 2);
    // The list is shared between calls, so it has to be left empty or the next call would meet old
    // pointers.
    EXPECT_TRUE(ComponentTool::cacheAnimators().empty());
}

// Holder { R: Animator { P { A: Animator { A2: Animator } }, Q { B: Animator }, Plain } }
struct AnimatorTree {
    GameObject* holder;
    GameObject* r;
    GameObject* p;
    GameObject* a;
    GameObject* a2;
    GameObject* q;
    GameObject* b;
    GameObject* plain;

    // Reads 1 for an animator added on an active object and 2 after one restart. The object must
    // have an animator, since the result of the lookup is used unchecked.
    static int Restarts(const GameObject* go) {
        return go->GetComponent<Animator>()->enableCount();
    }
};

class AnimatorTreeTest : public ComponentToolTest {
protected:
    // With rootAnimated false, R has no animator and the restart starts from a plain node.
    static AnimatorTree Build(bool rootAnimated) {
        AnimatorTree t{};
        t.holder = Node("Holder");
        // Holder is moved and scaled so that a subtree taken out and put back with the wrong kind
        // of pose would show different local values.
        t.holder->transform()->SetPosition({5, 0, 0});
        t.holder->transform()->SetLocalScale(glm::vec3(2.0f));
        t.r = Node("R", t.holder);
        t.p = Node("P", t.r);
        t.a = Node("A", t.p);
        t.a2 = Node("A2", t.a);
        t.q = Node("Q", t.r);
        t.b = Node("B", t.q);
        t.plain = Node("Plain", t.r);
        for (GameObject* go : {t.r, t.a, t.a2, t.b}) {
            if (go != t.r || rootAnimated) {
                go->AddComponent<Animator>();
            }
        }
        // Rotation and uneven scale make the check strict: the local values are compared exactly,
        // so they must be saved and restored, not worked out again from the world pose.
        t.a->transform()->SetLocalPosition({1, 2, 3});
        t.a->transform()->SetLocalRotation(engine::EulerToQuat({10, 30, 0}));
        t.a->transform()->SetLocalScale({0.5f, 1.5f, 1.0f});
        t.b->transform()->SetLocalPosition({-4, 0, 7});
        return t;
    }
};

TEST_F(AnimatorTreeTest, RestartsEveryAnimatorOnceAndRestoresTheTree) {
    const AnimatorTree t = Build(true);
    const glm::quat aRotation = t.a->transform()->localRotation();
    ComponentTool::SetActiveForAnimatorTree(t.r->transform());

    for (GameObject* go : {t.r, t.a, t.a2, t.b}) {
        // Exactly one restart each. A2 lies below A, so it would count more if restarting A
        // carried it along.
        EXPECT_EQ(AnimatorTree::Restarts(go), 2) << go->name();
        EXPECT_TRUE(go->activeInHierarchy()) << go->name();
    }
    EXPECT_EQ(t.r->transform()->parent(), t.holder->transform());
    EXPECT_EQ(t.a->transform()->parent(), t.p->transform());
    EXPECT_EQ(t.a2->transform()->parent(), t.a->transform());
    EXPECT_EQ(t.b->transform()->parent(), t.q->transform());
    EXPECT_EQ(t.plain->transform()->parent(), t.r->transform());
    EXPECT_EQ(t.a->transform()->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(t.a->transform()->localRotation(), aRotation);
    EXPECT_EQ(t.a->transform()->localScale(), glm::vec3(0.5f, 1.5f, 1.0f));
    EXPECT_EQ(t.b->transform()->localPosition(), glm::vec3(-4, 0, 7));
    // Holder's scale of 2 times R's own scale of 1: R is under Holder again and was not scaled to
    // make up for it.
    EXPECT_EQ(t.r->transform()->lossyScale(), glm::vec3(2.0f));
    EXPECT_TRUE(ComponentTool::cacheAnimators().empty());
    EXPECT_TRUE(ComponentTool::cacheTransInfos().empty());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(AnimatorTreeTest, InactiveSubtreesAreLeftAlone) {
    const AnimatorTree t = Build(false);
    t.q->SetActive(false);
    ComponentTool::SetActiveForAnimatorTree(t.r->transform());
    EXPECT_EQ(AnimatorTree::Restarts(t.a), 2);
    // B keeps the single enable from when it was added, because switching Q off and leaving it off
    // adds none.
    EXPECT_EQ(AnimatorTree::Restarts(t.b), 1);
    EXPECT_FALSE(t.q->activeSelf());
    EXPECT_TRUE(t.b->activeSelf());
    EXPECT_EQ(t.b->transform()->parent(), t.q->transform());
}

// B is lifted out after A, so a hook on B's deactivation runs while A is already out.
TEST_F(AnimatorTreeTest, HooksThatChangeTheSceneMidwayAreSurvived) {
    enum class Hook { DestroyParentOfA, DestroyA, RestartAnotherTree };
    for (Hook hook : {Hook::DestroyParentOfA, Hook::DestroyA, Hook::RestartAnotherTree}) {
        SCOPED_TRACE(static_cast<int>(hook));
        // Each round builds another tree with the same names in the same runtime, so the checks go
        // by pointer, not by name.
        const AnimatorTree t = Build(false);
        GameObject* otherRoot = Node("OtherRoot");
        auto* otherAnimator = Node("OtherChild", otherRoot)->AddComponent<Animator>();
        // The handle can tell whether the object still exists; the plain pointer t.a cannot be
        // used once A is destroyed.
        const engine::Handle<GameObject> aHandle(t.a);
        // Capturing by reference works because the action runs inside the restart below, while
        // this round's variables are still alive.
        t.b->AddComponent<DisableHook>()->action = [&, hook] {
            if (hook == Hook::DestroyParentOfA) {
                // A has already been lifted out of P, so destroying P does not take A with it.
                engine::DestroyImmediate(t.p);
            } else if (hook == Hook::DestroyA) {
                engine::DestroyImmediate(t.a);
            } else {
                // A nested restart uses the same shared caches while the outer one still has
                // entries to restore, and must not lose or consume them.
                ComponentTool::SetActiveForAnimatorTree(otherRoot->transform());
            }
        };

        ComponentTool::SetActiveForAnimatorTree(t.r->transform());

        // Whatever the action did to A, B must come back with its parent, pose and single restart.
        EXPECT_EQ(t.b->transform()->parent(), t.q->transform());
        EXPECT_TRUE(t.b->activeInHierarchy());
        EXPECT_EQ(t.b->transform()->localPosition(), glm::vec3(-4, 0, 7));
        EXPECT_EQ(AnimatorTree::Restarts(t.b), 2);
        switch (hook) {
            case Hook::DestroyParentOfA:
                // Stops the case here if A is gone, before the lines below use its pointer.
                ASSERT_TRUE(aHandle);
                EXPECT_EQ(t.a->transform()->parent(), nullptr);  // now a top-level node
                EXPECT_TRUE(t.a->activeSelf());
                // With no parent to return to, A still gets its saved local pose.
                EXPECT_EQ(t.a->transform()->localPosition(), glm::vec3(1, 2, 3));
                EXPECT_EQ(t.a2->transform()->parent(), t.a->transform());
                break;
            case Hook::DestroyA:
                EXPECT_FALSE(aHandle);
                // A2 had been lifted out of A as well, so it outlives A and ends at the top level,
                // restarted once.
                EXPECT_EQ(t.a2->transform()->parent(), nullptr);
                EXPECT_EQ(AnimatorTree::Restarts(t.a2), 2);
                break;
            case Hook::RestartAnotherTree:
                EXPECT_EQ(otherAnimator->enableCount(), 2);
                EXPECT_EQ(t.a->transform()->parent(), t.p->transform());
                EXPECT_EQ(t.a2->transform()->parent(), t.a->transform());
                EXPECT_EQ(AnimatorTree::Restarts(t.a2), 2);
                break;
        }
        // Checked after each kind of action, since a skipped entry or a nested call could leave
        // records behind.
        EXPECT_TRUE(ComponentTool::cacheTransInfos().empty());
    }
}

}  // namespace
