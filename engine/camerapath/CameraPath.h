#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

namespace engine {

/// An authored camera path: control points with their times, passed through in order.
/// Positions run along a Catmull-Rom curve through the points, rotations turn the short way
/// between neighbours, the field of view runs linearly (docs/camera-paths.md).
class CameraPath {
public:
    using Json = nlohmann::ordered_json;

    struct Point {
        float time = 0.0f;  ///< seconds from the start
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float fov = 0.0f;  ///< degrees; 0 when the path leaves the field of view alone
    };
    struct Pose {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float fov = 0.0f;
    };

    static constexpr size_t kMaxPoints = 1024;

    /// The readable form: {"realTime": bool, "points": [{"time": s, "position": [x, y, z],
    /// then "lookAt": [x, y, z] or "rotation": [pitch, yaw, roll] or [x, y, z, w], and
    /// optionally "fov": degrees}]}. false, with the reason in *why, for anything else: no
    /// points, times not rising, a field of view on some points only, or values out of range.
    static bool Parse(const Json& json, CameraPath& out, std::string* why);
    /// The form Parse reads back (rotations as quaternions).
    Json ToJson() const;
    /// A template object "name" carrying a CameraPathPlayer with the path, from the
    /// readable form's text; empty, with the reason in *why, when the text is not a path.
    static std::string ToTemplate(std::string_view readable, const std::string& name,
                                  std::string* why);

    bool empty() const { return m_points.empty(); }
    const std::vector<Point>& points() const { return m_points; }
    /// The last point's time.
    float duration() const { return m_points.empty() ? 0.0f : m_points.back().time; }
    /// Played on the unscaled frame time.
    bool realTime() const { return m_realTime; }
    bool hasFov() const { return !m_points.empty() && m_points.front().fov > 0.0f; }
    /// The pose at time t, held at the ends.
    Pose Sample(float t) const;

private:
    std::vector<Point> m_points;
    bool m_realTime = false;
};

}  // namespace engine
