#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/LocationService.h"

/// A location service that answers from the simulated native side's file: the user's
/// consent, how long a start takes, and a fixed position or a route of fixes over game time
/// since the start, walked in straight lines between its points (docs/native.md). Main thread.
class SimulatedLocation : public LocationService {
public:
    /// nullptr, with the reason in *error, for a section it does not understand.
    static std::unique_ptr<SimulatedLocation> Parse(const nlohmann::ordered_json& section,
                                                    std::string* error);

    bool isEnabledByUser() const override { return m_enabledByUser; }
    void Start(float desiredAccuracyInMeters, float updateDistanceInMeters) override;
    void Stop() override;
    Status status() const override;
    Fix lastData() const override;

private:
    struct Point {
        double seconds = 0.0;
        Fix fix;
    };

    double Elapsed() const;

    bool m_enabledByUser = true;
    double m_startSeconds = 0.0;
    std::vector<Point> m_route;
    Status m_status = Status::Stopped;
    double m_startedAt = 0.0;
    double m_startedAtUnix = 0.0;
};
