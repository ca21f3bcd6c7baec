/*
 * Builds a cube and a quad as vertex, normal, texture coordinate and triangle lists. The cube
 * repeats its corners for each face, giving 24 vertices and 36 indices, because a corner needs a
 * different normal on each face it touches.
 */
#include "tests/support/TestMeshes.h"

#include <cmath>
#include <vector>

using engine::Mesh;

namespace testsupport {

std::shared_ptr<Mesh> CubeMesh() {
    auto mesh = std::make_shared<Mesh>("cube");
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv;
    std::vector<int> triangles;
    const glm::vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : axes) {
        // Two directions across the face, so that corners run clockwise seen from outside.
        const glm::vec3 a = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        // For n = (0, 0, -1), a is +y and b is +x, so the corners come out in QuadMesh's order, at
        // z = -0.5.
        const glm::vec3 b = glm::cross(n, a);
        const int base = static_cast<int>(positions.size());
        const glm::vec2 corners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const glm::vec2& c : corners) {
            positions.push_back(0.5f * (n + c.x * b + c.y * a));
            normals.push_back(n);
            // Maps the corner's -1 to 1 onto 0 to 1.
            uv.push_back((c + 1.0f) * 0.5f);
        }
        // Offsets by base, as each face's four vertices follow those before it.
        triangles.insert(triangles.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetUV(uv);
    mesh->SetTriangles(triangles, 0);
    return mesh;
}

std::shared_ptr<Mesh> QuadMesh() {
    auto mesh = std::make_shared<Mesh>("quad");
    mesh->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->SetTriangles({0, 1, 2, 2, 3, 0}, 0);
    return mesh;
}

}  // namespace testsupport
