#pragma once

/// The device's position for scripts: thin pass-through to the client's location service,
/// with no state of its own. Without a service the user has not enabled location, and a
/// start fails (status 3). Main thread.
class LocationTool {
public:
    LocationTool() = delete;

    static void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
    static void Stop();
    static bool isEnabledByUser();
    /// 0 stopped, 1 initialising, 2 running, 3 failed.
    static int status();
    static float latitude();
    static float longitude();
    static float altitude();
    static float horizontalAccuracy();
    static float verticalAccuracy();
    static double timestamp();
};
