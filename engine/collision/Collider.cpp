#include "engine/collision/Collider.h"

#include <cmath>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/collision/PhysicsWorld.h"
#include "engine/collision/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_ABSTRACT_COMPONENT(Collider, Component)

Collider::Collider() : m_object(std::make_unique<btCollisionObject>()) {
    m_object->setUserPointer(this);
}

Collider::~Collider() {
    if (m_inWorld) {
        if (PhysicsWorld* world = PhysicsWorld::Find()) {
            world->Remove(*this);
        }
    }
}

void Collider::SetIsTrigger(bool trigger) {
    m_isTrigger = trigger;
    m_object->setCollisionFlags(trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    if (m_inWorld) {
        // Pairs are filtered when they are made: let them be made again.
        PhysicsWorld::Get().Readd(*this);
    }
}

void Collider::SetCenter(const glm::vec3& center) {
    m_center = center;
}

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject() != nullptr ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

Bounds Collider::bounds() const {
    if (m_shape == nullptr || !m_inWorld) {
        return {transform()->TransformPoint(m_center), glm::vec3(0.0f)};
    }
    btVector3 lo;
    btVector3 hi;
    m_shape->getAabb(m_object->getWorldTransform(), lo, hi);
    const glm::vec3 min(lo.x(), lo.y(), lo.z());
    const glm::vec3 max(hi.x(), hi.y(), hi.z());
    return Bounds::FromMinMax(min, max);
}

bool Collider::Sync() {
    Transform* t = transform();
    const glm::vec3 scale = glm::abs(t->lossyScale());
    bool reshaped = false;
    if (m_shapeDirty || scale != m_shapeScale) {
        m_shapeDirty = false;
        m_shapeScale = scale;
        std::unique_ptr<btCollisionShape> shape = MakeShape(scale);
        if (shape == nullptr) {
            // Nothing to collide with: an empty shape keeps the object valid in the world.
            shape = std::make_unique<btEmptyShape>();
        }
        m_object->setCollisionShape(shape.get());
        m_shape = std::move(shape);
        reshaped = true;
    }
    const glm::mat4 world = t->localToWorldMatrix();
    if (!reshaped && world == m_synced) {
        return false;
    }
    m_synced = world;
    const glm::vec3 origin = t->TransformPoint(m_center);
    const glm::quat rotation = t->rotation();
    btTransform placed;
    placed.setOrigin(btVector3(origin.x, origin.y, origin.z));
    placed.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
    m_object->setWorldTransform(placed);
    if (m_inWorld) {
        if (reshaped) {
            PhysicsWorld::Get().Readd(*this);
        } else {
            PhysicsWorld::Get().world().updateSingleAabb(m_object.get());
        }
    }
    return true;
}

void Collider::Refilter() {
    if (m_inWorld) {
        PhysicsWorld::Get().Readd(*this);
    }
}

void Collider::OnEnable() {
    if (!m_inWorld) {
        Sync();
        PhysicsWorld::Get().Add(*this);
        m_inWorld = true;
    }
}

void Collider::OnDisable() {
    if (m_inWorld) {
        PhysicsWorld::Get().Remove(*this);
        m_inWorld = false;
    }
}

void Collider::ReadFields(const TemplateReader& reader) {
    Component::ReadFields(reader);
    SetIsTrigger(reader.GetBool("isTrigger", m_isTrigger));
    m_center = reader.GetVec3("center", m_center);
}

void Collider::WriteFields(TemplateWriter& writer) const {
    Component::WriteFields(writer);
    writer.SetBool("isTrigger", m_isTrigger);
    writer.SetVec3("center", m_center);
}

}  // namespace engine
