#include "engine/collision/Rigidbody.h"

#include <vector>

#include "engine/collision/Collider.h"
#include "engine/scene/GameObject.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Rigidbody, Component)

// Pairs are filtered when they form: colliders already overlapping a trigger must be
// paired again to be seen (or forgotten) now.
void Rigidbody::RefilterColliders() {
    std::vector<Collider*> colliders;
    gameObject()->GetComponentsInChildren(colliders, true);
    for (Collider* c : colliders) {
        c->Refilter();
    }
}

}  // namespace engine
