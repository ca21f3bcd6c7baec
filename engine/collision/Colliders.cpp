#include "engine/collision/Colliders.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(BoxCollider, Collider)
ENGINE_DEFINE_COMPONENT(SphereCollider, Collider)
ENGINE_DEFINE_COMPONENT(CapsuleCollider, Collider)
ENGINE_DEFINE_COMPONENT(MeshCollider, Collider)

namespace {

float Positive(float v) {
    return std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
}

// A triangle mesh shape that owns its triangles.
class OwnedMeshShape : public btBvhTriangleMeshShape {
public:
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
        : btBvhTriangleMeshShape(mesh.get(), true), m_mesh(std::move(mesh)) {}

private:
    std::unique_ptr<btTriangleMesh> m_mesh;
};

}  // namespace

void BoxCollider::SetSize(const glm::vec3& size) {
    m_size = size;
    Reshape();
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const glm::vec3& scale) const {
    const glm::vec3 half = glm::abs(m_size) * scale * 0.5f;
    return std::make_unique<btBoxShape>(
        btVector3(Positive(half.x), Positive(half.y), Positive(half.z)));
}

void BoxCollider::ReadFields(const TemplateReader& reader) {
    Collider::ReadFields(reader);
    SetSize(reader.GetVec3("size", m_size));
}

void BoxCollider::WriteFields(TemplateWriter& writer) const {
    Collider::WriteFields(writer);
    writer.SetVec3("size", m_size);
}

void SphereCollider::SetRadius(float radius) {
    m_radius = radius;
    Reshape();
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const glm::vec3& scale) const {
    const float s = std::max({scale.x, scale.y, scale.z});
    return std::make_unique<btSphereShape>(Positive(std::abs(m_radius) * s));
}

void SphereCollider::ReadFields(const TemplateReader& reader) {
    Collider::ReadFields(reader);
    SetRadius(reader.GetFloat("radius", m_radius));
}

void SphereCollider::WriteFields(TemplateWriter& writer) const {
    Collider::WriteFields(writer);
    writer.SetFloat("radius", m_radius);
}

void CapsuleCollider::SetRadius(float radius) {
    m_radius = radius;
    Reshape();
}

void CapsuleCollider::SetHeight(float height) {
    m_height = height;
    Reshape();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const glm::vec3& scale) const {
    const float r = Positive(std::abs(m_radius) * std::max(scale.x, scale.z));
    const float h = Positive(std::abs(m_height) * scale.y);
    // Bullet's height is the straight part between the two caps.
    return std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2.0f * r));
}

void CapsuleCollider::ReadFields(const TemplateReader& reader) {
    Collider::ReadFields(reader);
    m_radius = reader.GetFloat("radius", m_radius);
    SetHeight(reader.GetFloat("height", m_height));
}

void CapsuleCollider::WriteFields(TemplateWriter& writer) const {
    Collider::WriteFields(writer);
    writer.SetFloat("radius", m_radius);
    writer.SetFloat("height", m_height);
}

void MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles) {
    m_vertices = std::move(vertices);
    m_triangles.clear();
    const int count = static_cast<int>(m_vertices.size());
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        if (std::all_of(triangles.begin() + static_cast<std::ptrdiff_t>(i),
                        triangles.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                        [count](int v) { return v >= 0 && v < count; })) {
            m_triangles.insert(m_triangles.end(),
                               triangles.begin() + static_cast<std::ptrdiff_t>(i),
                               triangles.begin() + static_cast<std::ptrdiff_t>(i) + 3);
        }
    }
    Reshape();
}

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(const glm::vec3& scale) const {
    if (m_triangles.empty()) {
        return nullptr;
    }
    auto mesh = std::make_unique<btTriangleMesh>();
    auto at = [&](int i) {
        const glm::vec3 v = m_vertices[static_cast<size_t>(i)] * scale;
        return btVector3(v.x, v.y, v.z);
    };
    for (size_t i = 0; i < m_triangles.size(); i += 3) {
        mesh->addTriangle(at(m_triangles[i]), at(m_triangles[i + 1]), at(m_triangles[i + 2]));
    }
    return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

}  // namespace engine
