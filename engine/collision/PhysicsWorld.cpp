/*
 * Keeps one Bullet collision world per client and turns its contacts into enter, stay and exit
 * messages for trigger pairs. Get makes the world in the current StateStore on first use, while
 * Find only looks for it. MayTouch judges a pair twice: in the broadphase filter when the pair
 * forms, and again in Step on the manifolds that come out. Step compares the pairs it finds with
 * m_touching, the pairs of the step before, and sends the messages last.
 */
#include "engine/collision/PhysicsWorld.h"

#include <algorithm>
#include <any>

#include <btBulletCollisionCommon.h>

#include "engine/collision/Collider.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

struct PhysicsWorldSlot {
    std::unique_ptr<PhysicsWorld> world;
};

// The cast from void* holds only if the user pointer was stored as a Collider*, not as a pointer
// to some other type.
Collider* ColliderOf(const btCollisionObject* object) {
    return object != nullptr ? static_cast<Collider*>(object->getUserPointer()) : nullptr;
}

struct TouchFilter : btOverlapFilterCallback {
    explicit TouchFilter(const PhysicsWorld& world) : m_world(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        const Collider* ca = ColliderOf(static_cast<btCollisionObject*>(a->m_clientObject));
        const Collider* cb = ColliderOf(static_cast<btCollisionObject*>(b->m_clientObject));
        return ca != nullptr && cb != nullptr && m_world.MayTouch(*ca, *cb);
    }
    const PhysicsWorld& m_world;
};

}  // namespace

PhysicsWorld::PhysicsWorld()
    : m_config(std::make_unique<btDefaultCollisionConfiguration>()),
      m_dispatcher(std::make_unique<btCollisionDispatcher>(m_config.get())),
      m_broadphase(std::make_unique<btDbvtBroadphase>()),
      m_filter(std::make_unique<TouchFilter>(*this)),
      m_world(std::make_unique<btCollisionWorld>(m_dispatcher.get(), m_broadphase.get(),
                                                 m_config.get())) {
    // Bullet asks this filter when a pair forms and then caches the answer, so a pair that becomes
    // allowed later needs Readd to be seen.
    m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_filter.get());
}

PhysicsWorld::~PhysicsWorld() {
    for (Collider* c : m_colliders) {
        m_world->removeCollisionObject(c->collisionObject());
    }
}

PhysicsWorld& PhysicsWorld::Get() {
    PhysicsWorldSlot& slot = StateStore::Current().Get<PhysicsWorldSlot>();
    if (slot.world == nullptr) {
        slot.world = std::make_unique<PhysicsWorld>();
    }
    return *slot.world;
}

PhysicsWorld* PhysicsWorld::Find() {
    PhysicsWorldSlot* slot = StateStore::Current().Find<PhysicsWorldSlot>();
    return slot != nullptr ? slot->world.get() : nullptr;
}

void PhysicsWorld::Add(Collider& collider) {
    m_world->addCollisionObject(collider.collisionObject());
    m_colliders.push_back(&collider);
}

void PhysicsWorld::Remove(Collider& collider) {
    m_world->removeCollisionObject(collider.collisionObject());
    std::erase(m_colliders, &collider);
    const ObjectId id = collider.instanceId();
    // Forgetting the pairs here means the next Step has nothing to end, so a removed collider
    // causes no OnTriggerExit.
    std::erase_if(m_touching, [id](const auto& p) { return p.first == id || p.second == id; });
}

// Leaves m_touching alone, unlike Remove: a pair that still overlaps at the next Step gets
// OnTriggerStay, not a second OnTriggerEnter.
void PhysicsWorld::Readd(Collider& collider) {
    m_world->removeCollisionObject(collider.collisionObject());
    m_world->addCollisionObject(collider.collisionObject());
}

bool PhysicsWorld::Ignores(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        return false;
    }
    // Reads bit layer2 of layer1's word only, so an ignored pair has to be set in both words to
    // hold in either order. With layers 3 and 5, word 3 equal to 0x20 gives 0x20 >> 5 & 1 = 1.
    return (ignoreLayers[static_cast<size_t>(layer1)] >> layer2 & 1u) != 0;
}

bool PhysicsWorld::MayTouch(const Collider& a, const Collider& b) const {
    if (!a.isTrigger() && !b.isTrigger()) {
        return false;
    }
    if (a.attachedRigidbody() == nullptr && b.attachedRigidbody() == nullptr) {
        return false;
    }
    return !Ignores(a.gameObject()->layer(), b.gameObject()->layer());
}

void PhysicsWorld::SyncAll() {
    for (Collider* c : m_colliders) {
        c->Sync();
    }
}

void PhysicsWorld::Step() {
    SyncAll();
    m_world->performDiscreteCollisionDetection();
    std::set<std::pair<ObjectId, ObjectId>> touching;
    const int manifolds = m_dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = m_dispatcher->getManifoldByIndexInternal(i);
        const Collider* a = ColliderOf(m->getBody0());
        const Collider* b = ColliderOf(m->getBody1());
        // Asked again because a cached pair may have stopped qualifying since it formed, for
        // example after a layer change.
        if (a == nullptr || b == nullptr || !MayTouch(*a, *b)) {
            continue;
        }
        bool overlapping = false;
        for (int k = 0; k < m->getNumContacts() && !overlapping; ++k) {
            // A manifold can keep points that are still slightly apart: a distance of 0.01 is a
            // gap, while 0 or less counts as touching.
            overlapping = m->getContactPoint(k).getDistance() <= 0.0f;
        }
        if (overlapping) {
            // Ids 9 and 4 are stored as (4, 9) whichever body came first. minmax returns
            // references to temporaries, so they must be copied within this expression.
            touching.insert(std::minmax(a->instanceId(), b->instanceId()));
        }
    }
    // A collider on its way out keeps its pairs as they were and hears nothing more.
    const auto leaving = [](ObjectId id) {
        const auto* c = static_cast<const Collider*>(ObjectDB::Find(id));
        return c == nullptr || c->isDestroying() || c->gameObject()->isDestroying();
    };
    for (const auto& pair : m_touching) {
        if (leaving(pair.first) || leaving(pair.second)) {
            // Carried over so that the pair does not look ended; the OnTriggerStay it is then
            // given is dropped by the leaving test before sending.
            touching.insert(pair);
        }
    }
    // Messages last, from ids: a receiver may disable, destroy or add colliders.
    std::vector<std::pair<const char*, std::pair<ObjectId, ObjectId>>> messages;
    // Old pairs (1,2) and (1,3) against new pairs (1,3) and (4,5) give exit for (1,2), then stay
    // for (1,3) and enter for (4,5).
    for (const auto& pair : m_touching) {
        if (!touching.contains(pair)) {
            messages.push_back({"OnTriggerExit", pair});
        }
    }
    for (const auto& pair : touching) {
        messages.push_back({m_touching.contains(pair) ? "OnTriggerStay" : "OnTriggerEnter", pair});
    }
    // Replaced before any message goes out, so a receiver that leads to Remove edits the new set
    // and not one being looped over.
    m_touching = std::move(touching);
    for (const auto& [message, pair] : messages) {
        if (leaving(pair.first) || leaving(pair.second)) {
            continue;
        }
        auto* a = static_cast<Collider*>(ObjectDB::Find(pair.first));
        auto* b = static_cast<Collider*>(ObjectDB::Find(pair.second));
        // The first receiver may destroy either collider, so both are looked up again by id before
        // the second message uses their pointers.
        const Handle<Collider> second(b);
        a->gameObject()->SendMessage(message, std::any(b));
        if (Collider* still = second.Get();
            still != nullptr && ObjectDB::Find(pair.first) != nullptr) {
            still->gameObject()->SendMessage(message, std::any(a));
        }
    }
}

}  // namespace engine
