#pragma once

#include "engine/scene/Component.h"

namespace engine {

/// Marks its object (and the colliders below it) as moving, which is what lets trigger
/// volumes see it. There are no dynamics: gravity and forces are kept as settings only.
class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody)

public:
    bool isKinematic() const { return m_isKinematic; }
    void SetIsKinematic(bool v) { m_isKinematic = v; }
    bool useGravity() const { return m_useGravity; }
    void SetUseGravity(bool v) { m_useGravity = v; }
    bool detectCollisions() const { return m_detectCollisions; }
    void SetDetectCollisions(bool v) { m_detectCollisions = v; }

protected:
    void OnEnable() override { RefilterColliders(); }
    void OnDisable() override { RefilterColliders(); }

private:
    void RefilterColliders();

    bool m_isKinematic = false;
    bool m_useGravity = true;
    bool m_detectCollisions = true;
};

}  // namespace engine
