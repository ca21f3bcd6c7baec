#include "engine/camerapath/CameraPath.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Conventions.h"
#include "engine/core/Fail.h"

namespace engine {

namespace {

constexpr double kMaxCoordinate = 1e6;

// n finite numbers within ±limit.
bool Numbers(const CameraPath::Json& value, size_t n, double limit, float* out) {
    if (!value.is_array() || value.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!value[i].is_number()) {
            return false;
        }
        const double v = value[i].get<double>();
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            return false;
        }
        out[i] = static_cast<float>(v);
    }
    return true;
}

bool ReadRotation(const CameraPath::Json& item, CameraPath::Point& point, std::string& why) {
    const auto lookAt = item.find("lookAt");
    const auto rotation = item.find("rotation");
    if ((lookAt == item.end()) == (rotation == item.end())) {
        why = "needs one of \"lookAt\" and \"rotation\"";
        return false;
    }
    float v[4] = {0, 0, 0, 0};
    if (lookAt != item.end()) {
        if (!Numbers(*lookAt, 3, kMaxCoordinate, v)) {
            why = "\"lookAt\" is not a point";
            return false;
        }
        const glm::vec3 dir = glm::vec3(v[0], v[1], v[2]) - point.position;
        if (glm::dot(dir, dir) < 1e-8f) {
            why = "\"lookAt\" is the point's own position";
            return false;
        }
        glm::vec3 up = kUp;
        if (glm::length(glm::cross(up, glm::normalize(dir))) < 1e-4f) {
            up = kForward;  // looking straight up or down: any right will do
        }
        point.rotation = glm::quatLookAtLH(glm::normalize(dir), up);
        return true;
    }
    if (Numbers(*rotation, 3, kMaxCoordinate, v)) {
        point.rotation = EulerToQuat(glm::vec3(v[0], v[1], v[2]));
        return true;
    }
    if (Numbers(*rotation, 4, 2.0, v)) {
        const glm::quat q(v[3], v[0], v[1], v[2]);
        if (glm::length(q) > 1e-3f) {
            point.rotation = glm::normalize(q);
            return true;
        }
    }
    why = "\"rotation\" is neither [pitch, yaw, roll] nor a quaternion [x, y, z, w]";
    return false;
}

bool ReadPoint(const CameraPath::Json& item, CameraPath::Point& point, std::string& why) {
    if (!item.is_object()) {
        why = "not an object";
        return false;
    }
    const auto time = item.find("time");
    if (time == item.end() || !time->is_number() || !std::isfinite(time->get<double>()) ||
        time->get<double>() < 0.0 || time->get<double>() > 1e6) {
        why = "\"time\" is not a number of seconds from 0 to 1e6";
        return false;
    }
    point.time = time->get<float>();
    float p[3] = {0, 0, 0};
    const auto position = item.find("position");
    if (position == item.end() || !Numbers(*position, 3, kMaxCoordinate, p)) {
        why = "\"position\" is not a point";
        return false;
    }
    point.position = glm::vec3(p[0], p[1], p[2]);
    if (!ReadRotation(item, point, why)) {
        return false;
    }
    if (const auto fov = item.find("fov"); fov != item.end()) {
        if (!fov->is_number() || !(fov->get<double>() > 0.0) || fov->get<double>() >= 180.0) {
            why = "\"fov\" is not a number of degrees above 0 and below 180";
            return false;
        }
        point.fov = fov->get<float>();
    }
    return true;
}

glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                     const glm::vec3& p3, float u) {
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * ((2.0f * p1) + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

}  // namespace

bool CameraPath::Parse(const Json& json, CameraPath& out, std::string* why) {
    out = CameraPath();
    if (!json.is_object()) {
        return Fail(why, "a camera path is a JSON object");
    }
    if (const auto realTime = json.find("realTime"); realTime != json.end()) {
        if (!realTime->is_boolean()) {
            return Fail(why, "\"realTime\" is not true or false");
        }
        out.m_realTime = realTime->get<bool>();
    }
    const auto points = json.find("points");
    if (points == json.end() || !points->is_array() || points->empty() ||
        points->size() > kMaxPoints) {
        return Fail(why, fmt::format("\"points\" is not a list of 1 to {} points", kMaxPoints));
    }
    CameraPath path;
    path.m_realTime = out.m_realTime;
    for (const auto& item : *points) {
        Point point;
        std::string reason;
        if (!ReadPoint(item, point, reason)) {
            return Fail(why, fmt::format("point {}: {}", path.m_points.size(), reason));
        }
        if (!path.m_points.empty()) {
            const Point& last = path.m_points.back();
            if (!(point.time > last.time)) {
                return Fail(why, fmt::format("point {}: time {} does not come after {}",
                                             path.m_points.size(), point.time, last.time));
            }
            if ((point.fov > 0.0f) != (last.fov > 0.0f)) {
                return Fail(why, fmt::format("point {}: a field of view on some points only",
                                             path.m_points.size()));
            }
        }
        path.m_points.push_back(point);
    }
    out = std::move(path);
    return true;
}

CameraPath::Json CameraPath::ToJson() const {
    Json points = Json::array();
    for (const Point& p : m_points) {
        Json item = {{"time", p.time},
                     {"position", {p.position.x, p.position.y, p.position.z}},
                     {"rotation", {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w}}};
        if (p.fov > 0.0f) {
            item["fov"] = p.fov;
        }
        points.push_back(std::move(item));
    }
    return {{"realTime", m_realTime}, {"points", std::move(points)}};
}

std::string CameraPath::ToTemplate(std::string_view readable, const std::string& name,
                                   std::string* why) {
    const Json json = Json::parse(readable, nullptr, false);
    if (json.is_discarded()) {
        Fail(why, "a camera path is a JSON object");
        return {};
    }
    CameraPath path;
    if (!Parse(json, path, why)) {
        return {};
    }
    const Json object = {
        {"name", name},
        {"components", {{{"type", "CameraPathPlayer"}, {"fields", path.ToJson()}}}}};
    return object.dump(1);
}

CameraPath::Pose CameraPath::Sample(float t) const {
    Pose pose;
    if (m_points.empty()) {
        return pose;
    }
    if (!(t > m_points.front().time) || m_points.size() == 1) {
        const Point& p = m_points.front();
        return {p.position, p.rotation, p.fov};
    }
    if (t >= m_points.back().time) {
        const Point& p = m_points.back();
        return {p.position, p.rotation, p.fov};
    }
    const auto after =
        std::upper_bound(m_points.begin(), m_points.end(), t,
                         [](float at, const Point& point) { return at < point.time; });
    const size_t i = static_cast<size_t>(after - m_points.begin()) - 1;
    const Point& p1 = m_points[i];
    const Point& p2 = m_points[i + 1];
    const Point& p0 = i > 0 ? m_points[i - 1] : p1;
    const Point& p3 = i + 2 < m_points.size() ? m_points[i + 2] : p2;
    const float u = (t - p1.time) / (p2.time - p1.time);
    pose.position = CatmullRom(p0.position, p1.position, p2.position, p3.position, u);
    pose.rotation = glm::slerp(p1.rotation, p2.rotation, u);
    pose.fov = p1.fov + (p2.fov - p1.fov) * u;
    return pose;
}

}  // namespace engine
