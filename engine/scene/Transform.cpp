/*
 * Keeps a node's position, rotation and scale relative to its parent and derives world values by
 * walking up the parent links on each call. Nothing derived is stored, so a change to a parent
 * shows at once in its children, at a cost that grows with depth. World setters convert into the
 * parent's space and write the local fields. SetParent keeps the child lists, the scene's root
 * list and the lifecycle calls in step when a node moves.
 */
#include "engine/scene/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Conventions.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneManagerState.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Transform, Component)

void Transform::SetLocalRotation(const glm::quat& q) {
    // Kept at unit length because mat4_cast assumes it; any other length would distort the matrix.
    m_localRotation = glm::normalize(q);
}

// The angles are worked out from the quaternion, so they may come back as a different triple for
// the same rotation than the one that was set.
glm::vec3 Transform::localEulerAngles() const {
    return QuatToEuler(m_localRotation);
}

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    m_localRotation = EulerToQuat(degrees);
}

// Read right to left, a point is scaled, turned, then moved: with scale 2, no rotation and
// position (1, 0, 0), local (1, 0, 0) lands at (3, 0, 0) in the parent's space.
glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), m_localPosition) *
                      glm::mat4_cast(m_localRotation) * glm::scale(glm::mat4(1.0f), m_localScale);
    return m_parent != nullptr ? m_parent->localToWorldMatrix() * local : local;
}

// The inverse exists only while no scale from here up to the root is zero.
glm::mat4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

glm::vec3 Transform::position() const {
    return m_parent != nullptr ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

void Transform::SetPosition(const glm::vec3& world) {
    m_localPosition = m_parent != nullptr ? m_parent->InverseTransformPoint(world) : world;
}

glm::quat Transform::rotation() const {
    return m_parent != nullptr ? m_parent->rotation() * m_localRotation : m_localRotation;
}

// World rotation is parent times local, so the parent's inverse on the left leaves the local part.
void Transform::SetRotation(const glm::quat& world) {
    const glm::quat q = glm::normalize(world);
    m_localRotation =
        m_parent != nullptr ? glm::normalize(glm::inverse(m_parent->rotation()) * q) : q;
}

glm::vec3 Transform::eulerAngles() const {
    return QuatToEuler(rotation());
}

void Transform::SetEulerAngles(const glm::vec3& degrees) {
    SetRotation(EulerToQuat(degrees));
}

// Multiplies axis by axis and leaves rotation out, so below a turned parent with uneven scale it
// only approximates what the matrix does.
glm::vec3 Transform::lossyScale() const {
    return m_parent != nullptr ? m_parent->lossyScale() * m_localScale : m_localScale;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

// Applies rotation alone, so the vector keeps its length; TransformPoint also applies scale and
// position.
glm::vec3 Transform::TransformDirection(const glm::vec3& local) const {
    return rotation() * local;
}

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
}

glm::vec3 Transform::forward() const {
    return rotation() * kForward;
}
glm::vec3 Transform::right() const {
    return rotation() * kRight;
}
glm::vec3 Transform::up() const {
    return rotation() * kUp;
}

// A local delta is turned but not scaled: one unit forward moves one world unit, even on an object
// scaled by 5.
void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

// The side of the product decides the axes: r on the left turns about the world axes, r on the
// right about the object's own. The second case needs no parent values.
void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat r = EulerToQuat(eulerDegrees);
    if (worldSpace) {
        SetRotation(r * rotation());
    } else {
        m_localRotation = glm::normalize(m_localRotation * r);
    }
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    const glm::vec3 dir = worldTarget - position();
    // This is the squared length, so a target closer than about 1e-6 leaves the rotation alone; it
    // gives no usable direction.
    if (glm::dot(dir, dir) < 1e-12f) {
        return;
    }
    const glm::vec3 f = glm::normalize(dir);
    glm::vec3 r = glm::cross(worldUp, f);
    if (glm::dot(r, r) < 1e-12f) {
        r = glm::cross(kForward, f);  // up parallel to the view: any right will do
    }
    r = glm::normalize(r);
    // The second cross product makes u perpendicular to f and r even when worldUp is tilted. The
    // three become the matrix columns, the world directions of local x, y and z: f (0, 0, 1) with
    // worldUp (0, 1, 0) gives r (1, 0, 0), u (0, 1, 0) and so no rotation.
    const glm::vec3 u = glm::cross(f, r);
    SetRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->m_parent != nullptr) {
        t = t->m_parent;
    }
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return m_children[static_cast<size_t>(index)];
}

// Each part is matched against direct children and the first match is final; a later sibling of
// the same name is not tried. An empty path gives this node.
Transform* Transform::Find(std::string_view path) const {
    const Transform* node = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "Arm//Hand" and "/Arm/Hand" both read as "Arm/Hand", and a
        // leading slash does not jump to the root.
        if (part.empty()) {
            continue;
        }
        const Transform* next = nullptr;
        for (Transform* child : node->m_children) {
            if (child->gameObject()->name() == part) {
                next = child;
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        node = next;
    }
    return const_cast<Transform*>(node);
}

// A node counts as its own child, which lets SetParent refuse the node itself along with its
// descendants. A null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->m_parent) {
        if (t == ancestor) {
            return true;
        }
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    if (m_parent == nullptr) {
        // This list leaves out objects being destroyed, so such a root gets 0 and the others are
        // numbered without it.
        const auto roots = Scene(gameObject()->sceneHandle()).GetRootGameObjects();
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    auto& siblings = m_parent->m_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (m_parent == nullptr) {
        return;  // root order belongs to the scene
    }
    auto& siblings = m_parent->m_children;
    // Taken out first, so the index refers to the remaining siblings: moving A to 2 in A, B, C
    // leaves B, C and inserts at the end.
    std::erase(siblings, this);
    const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(siblings.size())));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void Transform::SetAsLastSibling() {
    if (m_parent != nullptr) {
        // One more than the last slot once this node is taken out; the clamp in SetSiblingIndex
        // brings it down.
        SetSiblingIndex(m_parent->childCount());
    }
}

void Transform::ReadFields(const TemplateReader& reader) {
    m_localPosition = reader.GetVec3("position", m_localPosition);
    // "euler" wins when both keys are present. WriteFields stores the quaternion, so written
    // templates take the other branch.
    if (reader.Has("euler")) {
        m_localRotation = EulerToQuat(reader.GetVec3("euler", glm::vec3(0.0f)));
    } else {
        m_localRotation = glm::normalize(reader.GetQuat("rotation", m_localRotation));
    }
    m_localScale = reader.GetVec3("scale", m_localScale);
}

void Transform::WriteFields(TemplateWriter& writer) const {
    writer.SetVec3("position", m_localPosition);
    writer.SetQuat("rotation", m_localRotation);
    writer.SetVec3("scale", m_localScale);
}

}  // namespace engine

namespace engine {

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) {
        return true;
    }
    GameObject* go = gameObject();
    ENGINE_FAIL_IF(parent != nullptr && parent->IsChildOf(this), false,
                   "SetParent: '{}' cannot go below itself or its own child '{}'", go->name(),
                   parent->gameObject()->name());
    Runtime* rt = Runtime::Current();
    // State and world values are read before any link changes, as afterwards they would answer for
    // the new parent.
    const bool wasActive = go->activeInHierarchy();
    const glm::vec3 worldPosition = position();
    const glm::quat worldRotation = rotation();
    const glm::vec3 worldScale = lossyScale();
    const int scene = go->sceneHandle();

    if (m_parent != nullptr) {
        std::erase(m_parent->m_children, this);
    } else if (rt != nullptr) {
        rt->scenes().RemoveRoot(go->m_scene, go);
    }
    m_parent = parent;
    if (parent != nullptr) {
        parent->m_children.push_back(this);
    } else {
        // A detached child becomes a root of the scene it was in before the move.
        go->m_scene = scene;
        if (rt != nullptr) {
            rt->scenes().AddRoot(scene, go);
        }
    }
    // Runs after the relink because the setters convert through the new parent. Without the flag
    // the local values stay, and the world values follow from the new parent.
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const glm::vec3 parentScale = parent != nullptr ? parent->lossyScale() : glm::vec3(1.0f);
        // World scale 6 below a parent scale of 2 gives local 3. An axis where the parent scale is
        // 0 cannot be divided, so it takes the world value.
        for (int i = 0; i < 3; ++i) {
            m_localScale[i] =
                parentScale[i] != 0.0f ? worldScale[i] / parentScale[i] : worldScale[i];
        }
    }
    const bool nowActive = go->activeInHierarchy();
    // Comes last, so lifecycle hooks see finished links and values, and is skipped when the move
    // did not change the active state.
    if (rt != nullptr && wasActive != nowActive) {
        if (nowActive) {
            Lifecycle::Get().OnBecameActive(*go);
        } else {
            Lifecycle::Get().OnBecomingInactive(*go);
        }
    }
    return true;
}

}  // namespace engine
