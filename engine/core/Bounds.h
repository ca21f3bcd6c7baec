#pragma once

#include <glm/glm.hpp>

namespace engine {

/// An axis-aligned box: its centre and half its size, in the space of whoever holds it.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.0f; }

    void Encapsulate(const glm::vec3& point) {
        *this = FromMinMax(glm::min(min(), point), glm::max(max(), point));
    }
    void Encapsulate(const Bounds& other) {
        *this = FromMinMax(glm::min(min(), other.min()), glm::max(max(), other.max()));
    }
    bool Contains(const glm::vec3& point) const {
        const glm::vec3 d = glm::abs(point - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    /// The box around this one after the affine matrix m.
    Bounds Transformed(const glm::mat4& m) const {
        const glm::vec3 c = glm::vec3(m * glm::vec4(center, 1.0f));
        const glm::mat3 r(m);
        const glm::vec3 e =
            glm::abs(r[0]) * extents.x + glm::abs(r[1]) * extents.y + glm::abs(r[2]) * extents.z;
        return {c, e};
    }

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace engine
