#pragma once

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/Component.h"

namespace engine {

/// Position, rotation and scale of a scene object, local to its parent, and its place
/// among its parent's ordered children. Every scene object has exactly one.
class Transform : public Component {
    ENGINE_COMPONENT(Transform)

public:
    const glm::vec3& localPosition() const { return m_localPosition; }
    void SetLocalPosition(const glm::vec3& p) { m_localPosition = p; }
    const glm::quat& localRotation() const { return m_localRotation; }
    void SetLocalRotation(const glm::quat& q);
    const glm::vec3& localScale() const { return m_localScale; }
    void SetLocalScale(const glm::vec3& s) { m_localScale = s; }
    /// Degrees, in the engine's Euler order.
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    void SetPosition(const glm::vec3& world);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    /// World scale, ignoring rotation and shear.
    glm::vec3 lossyScale() const;

    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    /// Rotation only.
    glm::vec3 TransformDirection(const glm::vec3& local) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& world) const;
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    void Translate(const glm::vec3& delta, bool worldSpace = false);
    /// Degrees; about the local axes unless worldSpace.
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    Transform* parent() const { return m_parent; }
    /// Refused (with an error line) when parent is this node or one of its descendants.
    /// With worldPositionStays the world position, rotation and scale are kept.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return static_cast<int>(m_children.size()); }
    /// nullptr outside 0..childCount()-1.
    Transform* GetChild(int index) const;
    /// The node at a relative "/"-separated path below this one, or nullptr.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    const std::vector<Transform*>& children() const { return m_children; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    friend class GameObject;
    friend class Lifecycle;
    friend class Instantiator;

    glm::vec3 m_localPosition{0.0f};
    glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_localScale{1.0f};
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
};

}  // namespace engine
