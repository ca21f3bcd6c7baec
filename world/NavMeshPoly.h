#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"

/// An authoring polygon of walkable ground, a child of a NavMeshBuilder. Refresh bakes the
/// node's offset into the vertices and makes the triangles (facing up) that its mesh
/// collider uses. At run time it only keeps its node unrotated and unscaled and its
/// renderer hidden.
class NavMeshPoly : public engine::Behaviour {
    ENGINE_COMPONENT(NavMeshPoly)

public:
    glm::vec4 color{1.0f, 0.0f, 1.0f, 0.5f};
    /// Local to the node until refreshed.
    std::vector<glm::vec3> vertices;

    void Refresh();
    /// Three indices per triangle, after Refresh.
    const std::vector<int>& triangles() const { return m_triangles; }

    /// Triangles of a simple polygon (in the horizontal plane), each facing up: a fan from
    /// the first vertex when the polygon is convex, ear clipping otherwise. Fewer than 3
    /// vertices give none.
    static std::vector<int> Triangulate(const std::vector<glm::vec3>& polygon);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ClearMesh();

    std::vector<int> m_triangles;
};

/// The parent of NavMeshPoly children: named "NavMeshBuilder", tagged "EditorOnly", kept at
/// the origin unrotated and unscaled.
class NavMeshBuilder : public engine::Behaviour {
    ENGINE_COMPONENT(NavMeshBuilder)

public:
    float repeatDistance = 0.2f;
    float viewHeight = 0.01f;
    std::vector<engine::Handle<NavMeshPoly>> polys;

    /// Refreshes every polygon that still exists; destroyed ones are dropped.
    void Refresh();

protected:
    void Awake() override;
    void Update() override;

private:
    void ResetNode();
};
