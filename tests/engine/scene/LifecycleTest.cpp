/*
 * Checks which hooks components get, and in what order, as objects are created, switched on and
 * off, reparented and destroyed. Most tests attach Recorder components, whose hooks append
 * "object.Hook" strings to the list behind Calls(), step the loop with Frames(n) and compare the
 * whole list. The list keeps growing until cleared, so a test clears it just before the part it
 * checks. Spawner, Thrower and SelfDestroyer do the awkward things from inside a hook: create,
 * throw or destroy while the engine is still walking its objects.
 */
#include <gmock/gmock.h>

#include "engine/core/Handle.h"
#include "engine/loop/Time.h"
#include "engine/scene/Lifecycle.h"

#include "tests/engine/EngineFixture.h"

using ::testing::ElementsAre;
using namespace engine;
using namespace enginetest;

namespace {

using LifecycleTest = EngineTest;

// At 10 fps with a 0.1 s fixed step each frame has exactly one physics step.
TEST_F(LifecycleTest, HooksRunInEngineOrderAcrossFrames) {
    GameObject* go = GameObject::Create("A");
    // On an active object AddComponent itself runs Awake and OnEnable, before any frame. Start
    // waits for the first frame, which is why it leads the second list and appears there once for
    // two frames.
    go->AddComponent<Recorder>();
    EXPECT_THAT(Calls(), ElementsAre("A.Awake", "A.OnEnable"));
    Calls().clear();
    Frames(2);
    EXPECT_THAT(Calls(), ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate",
                                     "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivationOnly) {
    GameObject* go = GameObject::Create("A");
    // Switched off before the component is added, so that AddComponent has nothing to awaken and a
    // whole frame passes without a call.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    Frames(1);
    EXPECT_TRUE(Calls().empty());
    go->SetActive(true);
    go->SetActive(false);
    // The second activation gives OnEnable but no Awake, since Awake runs once in a component's
    // life.
    go->SetActive(true);
    EXPECT_THAT(Calls(), ElementsAre("A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable"));
}

TEST_F(LifecycleTest, DisabledComponentAwakesButNeverEnablesOrUpdates) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    // The component's own switch is off before the object is first activated. Activation still
    // awakens it, but OnEnable, Start and the frame hooks wait for SetEnabled(true), even though
    // two frames go by.
    r->SetEnabled(false);
    go->SetActive(true);
    Frames(2);
    EXPECT_THAT(Calls(), ElementsAre("A.Awake"));
    Calls().clear();
    r->SetEnabled(true);
    Frames(1);
    EXPECT_THAT(Calls(),
                ElementsAre("A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, ParentDeactivationDisablesWholeSubtreeParentFirst) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    GameObject* grandchild = GameObject::Create("G");
    child->transform()->SetParent(parent->transform());
    grandchild->transform()->SetParent(child->transform());
    parent->AddComponent<Recorder>();
    child->AddComponent<Recorder>();
    grandchild->AddComponent<Recorder>();
    Calls().clear();
    parent->SetActive(false);
    EXPECT_THAT(Calls(), ElementsAre("P.OnDisable", "C.OnDisable", "G.OnDisable"));
    // activeSelf is the object's own switch and stays on; activeInHierarchy also takes the
    // ancestors into account.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    Calls().clear();
    child->SetActive(false);  // no change in hierarchy: nothing runs
    // C is now off by its own switch, so activating P stops there: neither C nor G below it is
    // enabled.
    parent->SetActive(true);
    EXPECT_THAT(Calls(), ElementsAre("P.OnEnable"));
}

// Creates object B with a Recorder in the middle of the Update pass, on its first Update only.
class Spawner : public Behaviour {
    ENGINE_COMPONENT(Spawner)
protected:
    void Update() override {
        if (!m_spawned) {
            m_spawned = true;
            GameObject::Create("B")->AddComponent<Recorder>();
        }
    }

private:
    bool m_spawned = false;
};
ENGINE_DEFINE_COMPONENT(Spawner, Behaviour)

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    GameObject* a = GameObject::Create("A");
    // Added ahead of the Recorder, so in the Update pass it runs first. That puts B.Awake and
    // B.OnEnable, which run inside AddComponent, before A.Update in the expected list.
    a->AddComponent<Spawner>();
    a->AddComponent<Recorder>();
    Calls().clear();
    Frames(2);
    EXPECT_THAT(Calls(),
                ElementsAre("A.Start", "A.FixedUpdate", "B.Awake", "B.OnEnable", "A.Update",
                            "A.LateUpdate",  // B has not started: no frame calls yet
                            "B.Start", "A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update",
                            "A.LateUpdate", "B.LateUpdate"));
}

TEST_F(LifecycleTest, DestroyIsDeferredToEndOfFrameAndRunsDisableFirst) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    // Uses up Start and the first round of updates, so that a missing A.Update in the later list
    // can be put down to the pending destroy alone.
    Frames(1);
    Handle<GameObject> handle(go);
    Calls().clear();
    Destroy(go);
    EXPECT_TRUE(handle);  // still there until the frame ends
    EXPECT_TRUE(go->isDestroying());
    Frames(1);
    // A destroyed object takes no more frame calls, then goes at the end of the frame.
    EXPECT_THAT(Calls(), ElementsAre("A.OnDisable", "A.OnDestroy"));
    EXPECT_FALSE(handle);
    // A handle to a destroyed object yields null, where the raw pointer go would now dangle.
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildrenAndInvalidatesEveryHandle) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    // Only the child records, so its two hooks show that destroying P reached down the tree. They
    // appear once each although Destroy was called twice.
    auto* recorder = child->AddComponent<Recorder>();
    Handle<GameObject> childHandle(child);
    Handle<Recorder> componentHandle(recorder);
    Calls().clear();
    Destroy(parent);
    Destroy(parent);  // twice is harmless
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("C.OnDisable", "C.OnDestroy"));
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(componentHandle);
    EXPECT_EQ(GameObject::Find("C"), nullptr);
}

TEST_F(LifecycleTest, NeverAwokenComponentGetsNoDestroyHook) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    // OnDestroy is the counterpart of Awake. This object was inactive from before the component
    // was added, so neither hook runs.
    Destroy(go);
    Frames(1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheObject) {
    GameObject* go = GameObject::Create("A");
    auto* r = go->AddComponent<Recorder>();
    Destroy(r);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);  // lookups skip it at once
    Frames(1);
    // The one component left is the transform, which every object here has from its creation.
    EXPECT_EQ(go->components().size(), 1u);
    EXPECT_EQ(go->GetComponent<Transform>(), go->transform());
    // The transform cannot be removed alone: the call leaves it in place and logs an error.
    Destroy(go->transform());
    EXPECT_TRUE(m_log.Contains(LogType::Error, "Destroy: a transform goes only with its object"));
}

TEST_F(LifecycleTest, HandleOfReusedSlotDoesNotSeeNewObject) {
    GameObject* first = GameObject::Create("first");
    Handle<GameObject> stale(first);
    // Destroys at once, not at the end of the frame, so the next Create can take over the freed
    // slot. The stale handle must then tell the two objects apart by id, not by place.
    DestroyImmediate(first);
    GameObject* second = GameObject::Create("second");
    EXPECT_FALSE(stale);
    Handle<GameObject> fresh(second);
    EXPECT_EQ(fresh.Get(), second);
    EXPECT_NE(stale.id(), fresh.id());
    EXPECT_FALSE(Handle<GameObject>());
}

TEST_F(LifecycleTest, SendMessageReachesEveryReceiverAndToleratesNone) {
    GameObject* go = GameObject::Create("A");
    auto* r1 = go->AddComponent<Recorder>();
    auto* r2 = go->AddComponent<Recorder>();
    Calls().clear();
    // Two receivers and two OnPing sends make the four calls expected below. The unknown method in
    // between adds no call and logs no error.
    go->SendMessage("OnPing", std::string("hi"));
    go->SendMessage("NoSuchMethod");
    go->SendMessage("OnPing");
    EXPECT_THAT(Calls(), ElementsAre("A.OnPing", "A.OnPing", "A.OnPing", "A.OnPing"));
    // The later OnPing had no argument, so it replaced the "hi" that both receivers got first.
    EXPECT_EQ(r1->lastMessage, "<none>");
    EXPECT_EQ(r2->lastMessage, "<none>");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
    // An inactive object takes no messages, even for a method that its components do have.
    go->SetActive(false);
    Calls().clear();
    go->SendMessage("OnPing");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LifecycleTest, ComponentsByTypeInChildrenAndParents) {
    GameObject* root = GameObject::Create("R");
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());
    // Added to the deeper object first, so finding ra before rb proves that the search follows the
    // tree and not the order of creation.
    auto* rb = b->AddComponent<Recorder>();
    auto* ra = a->AddComponent<Recorder>();
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), ra);
    // Switching A off takes B out as well, so the plain search finds nothing. Passing true
    // includes inactive objects.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), ra);
    std::vector<Recorder*> all;
    root->GetComponentsInChildren(all, true);
    EXPECT_THAT(all, ElementsAre(ra, rb));
    // The upward search starts at the object itself, and it finds rb although B is inactive
    // through its parent.
    EXPECT_EQ(b->GetComponentInParent<Recorder>(), rb);
    EXPECT_EQ(b->GetComponent("Recorder"), rb);
    // A lookup by base type matches derived components: Recorder is a Behaviour, the transform is
    // not.
    EXPECT_EQ(b->GetComponent(Behaviour::StaticType()), rb);
    EXPECT_EQ(b->GetComponent("NoSuchType"), nullptr);
}

TEST_F(LifecycleTest, ReparentingUnderInactiveParentDisables) {
    GameObject* hidden = GameObject::Create("H");
    hidden->SetActive(false);
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    Calls().clear();
    // No one calls SetActive on A here. Its place in the tree alone makes it inactive, and moving
    // it back to the root enables it again.
    go->transform()->SetParent(hidden->transform());
    EXPECT_THAT(Calls(), ElementsAre("A.OnDisable"));
    go->transform()->SetParent(nullptr);
    EXPECT_THAT(Calls(), ElementsAre("A.OnDisable", "A.OnEnable"));
}

TEST_F(LifecycleTest, ParentingToOwnDescendantIsRefused) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    b->transform()->SetParent(a->transform());
    // Accepting this would close a loop in the tree, and a walk up the parents would not end. Each
    // refusal returns false, leaves the parent as it was and logs one error, hence two at the end.
    EXPECT_FALSE(a->transform()->SetParent(b->transform()));
    EXPECT_FALSE(a->transform()->SetParent(a->transform()));
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_EQ(m_log.Count(LogType::Error), 2u);
}

class Thrower : public Behaviour {
    ENGINE_COMPONENT(Thrower)
protected:
    void Update() override { throw std::runtime_error("boom"); }
};
ENGINE_DEFINE_COMPONENT(Thrower, Behaviour)

TEST_F(LifecycleTest, HookFailureIsLoggedAndFrameGoesOn) {
    GameObject* go = GameObject::Create("A");
    // Added before the Recorder, so the exception comes earlier in the same Update pass. A.Update
    // in the list then shows that the loop went on to the next component, and A.LateUpdate that it
    // went on to the next pass.
    go->AddComponent<Thrower>();
    go->AddComponent<Recorder>();
    Calls().clear();
    Frames(1);
    EXPECT_TRUE(m_log.Contains(LogType::Exception, "Thrower.Update: boom"));
    EXPECT_THAT(Calls(), ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

}  // namespace

namespace {

/// Destroys an object, at once, from inside one of its hooks.
class SelfDestroyer : public engine::Behaviour {
    ENGINE_COMPONENT(SelfDestroyer)
public:
    // Set after AddComponent has returned, so an OnEnable that ran during the add finds null and
    // does nothing.
    engine::GameObject* victim = nullptr;
    // Picks the hook that destroys the victim: OnEnable when true, OnDisable when false.
    bool onEnable = false;

protected:
    void OnEnable() override {
        if (onEnable && victim != nullptr) {
            engine::DestroyImmediate(std::exchange(victim, nullptr));
        }
    }
    void OnDisable() override {
        if (!onEnable && victim != nullptr) {
            // The pointer is emptied before the call, because destroying the victim can run this
            // same hook again and must not start a second destroy. Nothing is touched after the
            // call, as this component may go with the victim.
            engine::DestroyImmediate(std::exchange(victim, nullptr));
        }
    }
};
ENGINE_DEFINE_COMPONENT(SelfDestroyer, engine::Behaviour)

using LifecycleHookTest = enginetest::EngineTest;

TEST_F(LifecycleHookTest, HookThatDestroysItsOwnObjectOnDeactivationIsSurvived) {
    engine::GameObject* parent = engine::GameObject::Create("P");
    engine::GameObject* child = engine::GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<enginetest::Recorder>();
    auto* d = parent->AddComponent<SelfDestroyer>();
    d->victim = parent;
    // Deactivation works parent first, so P and its whole subtree vanish while C is still waiting
    // for its turn.
    parent->SetActive(false);
    EXPECT_EQ(engine::GameObject::Find("C"), nullptr);
    // One more frame makes the loop walk its lists again, which would trip over anything left of
    // the destroyed objects.
    Frames(1);
}

TEST_F(LifecycleHookTest, HookThatDestroysItsParentOnActivationIsSurvived) {
    engine::GameObject* parent = engine::GameObject::Create("P");
    engine::GameObject* child = engine::GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    // Switched off first, so that AddComponent does not run OnEnable before onEnable and victim
    // are set.
    parent->SetActive(false);
    auto* d = child->AddComponent<SelfDestroyer>();
    d->onEnable = true;
    d->victim = parent;
    // Placed behind the destroyer, so the activation still has a component to enable when its
    // object disappears.
    child->AddComponent<enginetest::Recorder>();
    parent->SetActive(true);
    EXPECT_EQ(engine::GameObject::Find("P"), nullptr);
    Frames(1);
}

}  // namespace
