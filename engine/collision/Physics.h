#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

/// The current client's collision world. Layers 0 to 31; a layer mask has bit n for layer
/// n. The world steps once per fixed step (after FixedUpdate), when trigger messages go
/// out. Main thread.
class Physics {
public:
    static constexpr int AllLayers = -1;
    static constexpr int DefaultRaycastLayers = ~(1 << 2);  // all but "Ignore Raycast"

    /// The nearest collider on the ray within maxDistance in the mask; triggers count when
    /// queriesHitTriggers is on.
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = 1e30f, int layerMask = DefaultRaycastLayers);
    /// Every collider on the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = 1e30f,
                                              int layerMask = DefaultRaycastLayers);
    /// The nearest maxHits colliders on the ray, nearest first, into hits; how many.
    static int RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction,
                               RaycastHit* hits, int maxHits, float maxDistance = 1e30f,
                               int layerMask = DefaultRaycastLayers);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    /// Whether colliders of the two layers ever touch (triggers included).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    /// Moves every collider to its node now (the step and the queries do it themselves).
    static void SyncTransforms();
    /// One collision step: finds the trigger contacts and sends their messages. The frame
    /// loop calls it each fixed step while any collider exists.
    static void Simulate(float step);
};

}  // namespace engine
