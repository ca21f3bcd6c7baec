#pragma once

#include <vector>

#include "engine/collision/Collider.h"

namespace engine {

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider)

public:
    const glm::vec3& size() const { return m_size; }
    void SetSize(const glm::vec3& size);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;

private:
    glm::vec3 m_size{1.0f};
};

/// Scaled by the largest of the node's scale components.
class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider)

public:
    float radius() const { return m_radius; }
    void SetRadius(float radius);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;

private:
    float m_radius = 0.5f;
};

/// Upright (along the node's y axis): `height` from end to end, at least 2 × radius.
class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)

public:
    float radius() const { return m_radius; }
    void SetRadius(float radius);
    float height() const { return m_height; }
    void SetHeight(float height);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;

private:
    float m_radius = 0.5f;
    float m_height = 2.0f;
};

/// Triangles in the node's local space (three indices each).
class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider)

public:
    /// Indices outside the vertices are dropped with their triangle.
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles);
    const std::vector<glm::vec3>& vertices() const { return m_vertices; }
    const std::vector<int>& triangles() const { return m_triangles; }

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;

private:
    std::vector<glm::vec3> m_vertices;
    std::vector<int> m_triangles;
};

}  // namespace engine
