#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include "engine/scene/Component.h"

class btCollisionObject;
class btCollisionShape;

namespace engine {

class Rigidbody;

/// A collision volume on its object, in Bullet's collision world while it is enabled in an
/// active object (collision detection only: nothing falls or bounces). Its layer is its
/// object's. A trigger reports objects entering, staying in and leaving it with the
/// messages "OnTriggerEnter", "OnTriggerStay" and "OnTriggerExit" (the other Collider* as
/// the argument), sent to both objects, when either of the two has a Rigidbody on its
/// object or above. Main thread.
class Collider : public Component {
    ENGINE_COMPONENT(Collider)

public:
    ~Collider() override;

    bool isTrigger() const { return m_isTrigger; }
    void SetIsTrigger(bool trigger);
    /// In the object's local space.
    const glm::vec3& center() const { return m_center; }
    void SetCenter(const glm::vec3& center);
    /// The rigidbody this collider moves with, or nullptr.
    Rigidbody* attachedRigidbody() const;
    /// In world space.
    Bounds bounds() const;

    /// Bullet's object; for the collision world only.
    btCollisionObject* collisionObject() const { return m_object.get(); }
    /// Brings the Bullet object to the node's place, scale and shape; true when it moved.
    bool Sync();
    /// Lets the world pair this collider again (a rigidbody came or went above it).
    void Refilter();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    Collider();
    /// The shape for the node's world scale (absolute values), or nullptr for none.
    virtual std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const = 0;
    /// The shape must be made again (a size changed).
    void Reshape() { m_shapeDirty = true; }

    void OnEnable() override;
    void OnDisable() override;

private:
    std::unique_ptr<btCollisionObject> m_object;
    std::unique_ptr<btCollisionShape> m_shape;
    glm::vec3 m_center{0.0f};
    glm::vec3 m_shapeScale{0.0f};
    glm::mat4 m_synced{0.0f};
    bool m_isTrigger = false;
    bool m_shapeDirty = true;
    bool m_inWorld = false;
};

}  // namespace engine
