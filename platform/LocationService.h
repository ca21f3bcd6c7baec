#pragma once

#include <memory>

/// The platform's location service: it starts and stops position updates and keeps the last
/// fix. A client has at most one (none on a desktop). Main thread.
class LocationService {
public:
    /// As the service numbers its states.
    enum class Status { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 };
    struct Fix {
        float latitude = 0.0f;
        float longitude = 0.0f;
        /// Metres.
        float altitude = 0.0f;
        float horizontalAccuracy = 0.0f;
        float verticalAccuracy = 0.0f;
        /// Seconds since 1970-01-01 UTC.
        double timestamp = 0.0;
    };

    virtual ~LocationService() = default;

    virtual bool isEnabledByUser() const = 0;
    virtual void Start(float desiredAccuracyInMeters, float updateDistanceInMeters) = 0;
    virtual void Stop() = 0;
    virtual Status status() const = 0;
    virtual Fix lastData() const = 0;

    /// The running client's service; nullptr when it has none.
    static LocationService* current();
    static void Set(std::unique_ptr<LocationService> service);
};
