#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionWorld;
struct btOverlapFilterCallback;

namespace engine {

class Collider;

/// One client's Bullet collision world and the trigger contacts of its last step.
/// Internal to engine/collision.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld& Get();
    /// The client's world when one was made, else nullptr (a client without colliders
    /// never makes one).
    static PhysicsWorld* Find();

    void Add(Collider& collider);
    void Remove(Collider& collider);
    /// After a collider's shape changed: out of the world and back, so no stale pair stays.
    void Readd(Collider& collider);
    void SyncAll();
    void Step();

    /// Whether two colliders may touch: a trigger among them, a rigidbody among them, and
    /// layers that do not ignore each other.
    bool MayTouch(const Collider& a, const Collider& b) const;
    bool Ignores(int layer1, int layer2) const;

    btCollisionWorld& world() { return *m_world; }
    std::array<uint32_t, 32> ignoreLayers{};
    bool queriesHitTriggers = true;

private:
    std::unique_ptr<btCollisionConfiguration> m_config;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btOverlapFilterCallback> m_filter;
    std::unique_ptr<btCollisionWorld> m_world;
    std::vector<Collider*> m_colliders;
    std::set<std::pair<ObjectId, ObjectId>> m_touching;  // trigger pairs, lower id first
};

}  // namespace engine
