/*
 * Answers location queries from a checked JSON description instead of a device. Parse turns the
 * section into points with growing times, a fixed position becoming a list of one. Start records
 * the game time and the wall-clock time, and nothing updates the service afterwards: status and
 * lastData work out their answers from the game time passed since then. The position therefore
 * stands still whenever game time does.
 */
#include "platform/SimulatedLocation.h"

#include <chrono>

#include <fmt/format.h>

#include "engine/loop/Time.h"

namespace {

// Returns false so that a check can report and fail in one statement; a null error drops the text.
bool LocationFail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// An absent key succeeds and leaves *out alone, so the caller's starting value serves as the
// default.
bool ReadNumber(const nlohmann::ordered_json& in, const char* key, double* out,
                std::string* error) {
    if (!in.contains(key)) {
        return true;
    }
    if (!in[key].is_number()) {
        return LocationFail(error, fmt::format("location: \"{}\" must be a number", key));
    }
    *out = in[key].get<double>();
    return true;
}

}  // namespace

std::unique_ptr<SimulatedLocation> SimulatedLocation::Parse(const nlohmann::ordered_json& section,
                                                            std::string* error) {
    if (!section.is_object()) {
        LocationFail(error, "\"location\" must be an object");
        return nullptr;
    }
    auto location = std::make_unique<SimulatedLocation>();
    for (const auto& [key, value] : section.items()) {
        if (key == "enabledByUser") {
            if (!value.is_boolean()) {
                LocationFail(error, "location: \"enabledByUser\" must be true or false");
                return nullptr;
            }
            location->m_enabledByUser = value.get<bool>();
        } else if (key == "startSeconds") {
            // The negated comparison also turns down NaN, which a plain "less than 0" test would
            // let through.
            if (!value.is_number() || !(value.get<double>() >= 0.0)) {
                LocationFail(error, "location: \"startSeconds\" must be a number, 0 or more");
                return nullptr;
            }
            location->m_startSeconds = value.get<double>();
        } else if (key != "fix" && key != "route") {
            LocationFail(error, fmt::format("location: unknown field \"{}\"", key));
            return nullptr;
        }
    }
    // Equal answers mean that both or neither were given, and exactly one is required.
    if (section.contains("fix") == section.contains("route")) {
        LocationFail(error, "location: give either \"fix\" or \"route\"");
        return nullptr;
    }
    const nlohmann::ordered_json points = section.contains("fix")
                                              ? nlohmann::ordered_json::array({section["fix"]})
                                              : section["route"];
    if (!points.is_array() || points.empty()) {
        LocationFail(error, "location: \"route\" must be a list of fixes");
        return nullptr;
    }
    for (const nlohmann::ordered_json& item : points) {
        if (!item.is_object()) {
            LocationFail(error, "location: a fix must be an object");
            return nullptr;
        }
        double seconds = 0, latitude = 0, longitude = 0, altitude = 0, horizontal = 0, vertical = 0;
        for (const auto& [key, value] : item.items()) {
            static constexpr std::string_view kKeys[] = {
                "seconds",  "latitude",           "longitude",
                "altitude", "horizontalAccuracy", "verticalAccuracy"};
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
                LocationFail(error, fmt::format("location: fix: unknown field \"{}\"", key));
                return nullptr;
            }
        }
        if (!ReadNumber(item, "seconds", &seconds, error) ||
            !ReadNumber(item, "latitude", &latitude, error) ||
            !ReadNumber(item, "longitude", &longitude, error) ||
            !ReadNumber(item, "altitude", &altitude, error) ||
            !ReadNumber(item, "horizontalAccuracy", &horizontal, error) ||
            !ReadNumber(item, "verticalAccuracy", &vertical, error)) {
            return nullptr;
        }
        // Strict growth keeps the route sorted for the search in lastData and the time between two
        // neighbours above zero, as it is divided by there. Times of 0, 10, 10 are refused at the
        // third fix.
        if (!location->m_route.empty() && !(seconds > location->m_route.back().seconds)) {
            LocationFail(error, "location: the route's \"seconds\" must grow from fix to fix");
            return nullptr;
        }
        Point point;
        point.seconds = seconds;
        // The closing 0.0 is the timestamp, which lastData fills in when it is asked.
        point.fix = {static_cast<float>(latitude), static_cast<float>(longitude),
                     static_cast<float>(altitude), static_cast<float>(horizontal),
                     static_cast<float>(vertical), 0.0};
        location->m_route.push_back(point);
    }
    return location;
}

void SimulatedLocation::Start(float /*desiredAccuracyInMeters*/, float /*updateDistanceInMeters*/) {
    if (!m_enabledByUser) {
        m_status = Status::Failed;
        return;
    }
    // A repeated start keeps the running clock. After a Stop the times are taken anew, so the
    // route begins again from its start.
    if (m_status == Status::Initializing || m_status == Status::Running) {
        return;
    }
    m_status = Status::Initializing;
    m_startedAt = engine::Time::timeAsDouble();
    m_startedAtUnix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SimulatedLocation::Stop() {
    m_status = Status::Stopped;
}

double SimulatedLocation::Elapsed() const {
    return engine::Time::timeAsDouble() - m_startedAt;
}

LocationService::Status SimulatedLocation::status() const {
    // m_status stays at Initializing for the whole run, and Running is derived here from the
    // elapsed time. The 1e-9 absorbs rounding in that time: with a start of 0.3 seconds, an
    // elapsed 0.3 - 1e-12 already counts as running.
    if (m_status == Status::Initializing && Elapsed() + 1e-9 >= m_startSeconds) {
        return Status::Running;
    }
    return m_status;
}

LocationService::Fix SimulatedLocation::lastData() const {
    if (status() != Status::Running) {
        // No fix yet, or the last one before a stop: the service keeps nothing else.
        return {};
    }
    // Route time begins when the service runs, not at Start: with startSeconds at 2 and 5 seconds
    // elapsed, t is 3.
    const double t = Elapsed() - m_startSeconds;
    // Finds the first point later than t. Before the first point its fix holds, and after the last
    // point that one does, so a route of one point gives the same position at any time.
    auto next =
        std::find_if(m_route.begin(), m_route.end(), [t](const Point& p) { return p.seconds > t; });
    Fix fix;
    if (next == m_route.begin()) {
        fix = next->fix;
    } else if (next == m_route.end()) {
        fix = m_route.back().fix;
    } else {
        const Point& a = *(next - 1);
        const Point& b = *next;
        // k goes from 0 at a towards 1 at b. Between latitude 30 at 10 seconds and 32 at 20
        // seconds, t = 15 gives k = 0.5 and latitude 31.
        const float k = static_cast<float>((t - a.seconds) / (b.seconds - a.seconds));
        const auto mix = [k](float x, float y) { return x + (y - x) * k; };
        fix = {mix(a.fix.latitude, b.fix.latitude),
               mix(a.fix.longitude, b.fix.longitude),
               mix(a.fix.altitude, b.fix.altitude),
               mix(a.fix.horizontalAccuracy, b.fix.horizontalAccuracy),
               mix(a.fix.verticalAccuracy, b.fix.verticalAccuracy),
               0.0};
    }
    // Unix time of the start plus the game time since, so the timestamp keeps pace with the route
    // and not with the system clock.
    fix.timestamp = m_startedAtUnix + Elapsed();
    return fix;
}
