#include "engine/collision/Physics.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "engine/collision/Collider.h"
#include "engine/collision/PhysicsWorld.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

bool Passes(const btCollisionObject* object, int layerMask, bool hitTriggers) {
    const auto* c = static_cast<const Collider*>(object->getUserPointer());
    if (c == nullptr || (c->isTrigger() && !hitTriggers)) {
        return false;
    }
    const int layer = c->gameObject()->layer();
    return layer >= 0 && layer < 32 && (static_cast<uint32_t>(layerMask) >> layer & 1u) != 0;
}

// A ray callback that sees only colliders in the layer mask (and triggers when asked).
template <class Base>
struct Filtered : Base {
    Filtered(const btVector3& from, const btVector3& to, int mask, bool triggers)
        : Base(from, to), layerMask(mask), hitTriggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), layerMask,
                      hitTriggers);
    }
    int layerMask;
    bool hitTriggers;
};
using Closest = Filtered<btCollisionWorld::ClosestRayResultCallback>;
using All = Filtered<btCollisionWorld::AllHitsRayResultCallback>;

// The ray's far end, or nothing to cast for a zero direction or a bad distance.
bool RayEnds(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             btVector3& from, btVector3& to, float& length) {
    const float size = glm::length(direction);
    if (!(size > 1e-12f) || !std::isfinite(size) || !(maxDistance > 0.0f) ||
        !std::isfinite(origin.x + origin.y + origin.z)) {
        return false;
    }
    length = std::min(maxDistance, 1e7f);
    const glm::vec3 end = origin + direction / size * length;
    from = btVector3(origin.x, origin.y, origin.z);
    to = btVector3(end.x, end.y, end.z);
    return true;
}

RaycastHit MakeHit(const btCollisionObject* object, const btVector3& point, const btVector3& normal,
                   float fraction, float length) {
    RaycastHit hit;
    hit.point = glm::vec3(point.x(), point.y(), point.z());
    hit.normal = glm::vec3(normal.x(), normal.y(), normal.z());
    hit.distance = fraction * length;
    hit.collider = static_cast<Collider*>(object->getUserPointer());
    return hit;
}

}  // namespace

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask) {
    hit = RaycastHit{};
    PhysicsWorld* world = PhysicsWorld::Find();
    btVector3 from;
    btVector3 to;
    float length = 0.0f;
    if (world == nullptr || !RayEnds(origin, direction, maxDistance, from, to, length)) {
        return false;
    }
    world->SyncAll();
    Closest result(from, to, layerMask, world->queriesHitTriggers);
    world->world().rayTest(from, to, result);
    if (!result.hasHit()) {
        return false;
    }
    hit = MakeHit(result.m_collisionObject, result.m_hitPointWorld, result.m_hitNormalWorld,
                  result.m_closestHitFraction, length);
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    PhysicsWorld* world = PhysicsWorld::Find();
    btVector3 from;
    btVector3 to;
    float length = 0.0f;
    if (world == nullptr || !RayEnds(origin, direction, maxDistance, from, to, length)) {
        return hits;
    }
    world->SyncAll();
    All result(from, to, layerMask, world->queriesHitTriggers);
    world->world().rayTest(from, to, result);
    for (int i = 0; i < result.m_collisionObjects.size(); ++i) {
        hits.push_back(MakeHit(result.m_collisionObjects[i], result.m_hitPointWorld[i],
                               result.m_hitNormalWorld[i], result.m_hitFractions[i], length));
    }
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

int Physics::RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hits,
                             int maxHits, float maxDistance, int layerMask) {
    PhysicsWorld* world = PhysicsWorld::Find();
    btVector3 from;
    btVector3 to;
    float length = 0.0f;
    if (hits == nullptr || maxHits <= 0 || world == nullptr ||
        !RayEnds(origin, direction, maxDistance, from, to, length)) {
        return 0;
    }
    world->SyncAll();
    All result(from, to, layerMask, world->queriesHitTriggers);
    world->world().rayTest(from, to, result);
    // Keep the nearest maxHits: an insertion into the sorted front of the array.
    int count = 0;
    for (int i = 0; i < result.m_collisionObjects.size(); ++i) {
        const float fraction = result.m_hitFractions[i];
        if (count == maxHits && !(fraction * length < hits[count - 1].distance)) {
            continue;
        }
        int at = count < maxHits ? count++ : count - 1;
        while (at > 0 && hits[at - 1].distance > fraction * length) {
            hits[at] = hits[at - 1];
            --at;
        }
        hits[at] = MakeHit(result.m_collisionObjects[i], result.m_hitPointWorld[i],
                           result.m_hitNormalWorld[i], fraction, length);
    }
    return count;
}

bool Physics::queriesHitTriggers() {
    PhysicsWorld* world = PhysicsWorld::Find();
    return world == nullptr || world->queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    PhysicsWorld::Get().queriesHitTriggers = hit;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        return;
    }
    auto& rows = PhysicsWorld::Get().ignoreLayers;
    const auto set = [&](int row, int column) {
        uint32_t& bits = rows[static_cast<size_t>(row)];
        bits = ignore ? bits | (1u << column) : bits & ~(1u << column);
    };
    set(layer1, layer2);
    set(layer2, layer1);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    PhysicsWorld* world = PhysicsWorld::Find();
    return world != nullptr && world->Ignores(layer1, layer2);
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* world = PhysicsWorld::Find()) {
        world->SyncAll();
    }
}

void Physics::Simulate(float /*step*/) {
    if (PhysicsWorld* world = PhysicsWorld::Find()) {
        world->Step();
    }
}

}  // namespace engine
