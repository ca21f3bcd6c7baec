/*
 * Answers position requests from the client's location service, or with fixed defaults when there
 * is none. LocationState holds both the owned service and the status that stands in for it, and
 * LocationService::current() decides at each call which side answers. Start and Stop also write a
 * trace line carrying the status after the action.
 */
#include "platform/LocationTool.h"

#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

#include "platform/LocationService.h"

namespace {

struct LocationState {
    std::unique_ptr<LocationService> service;
    // Without a service: what a start asked for.
    LocationService::Status noServiceStatus = LocationService::Status::Stopped;
};

LocationState* Find() {
    return engine::StateStore::Current().Find<LocationState>();
}

// Each getter below fetches the fix anew, so two readings in a row can come from different fixes
// if the service updates in between. Without a service every field is zero.
LocationService::Fix LastFix() {
    LocationService* service = LocationService::current();
    return service != nullptr ? service->lastData() : LocationService::Fix{};
}

}  // namespace

LocationService* LocationService::current() {
    const LocationState* state = Find();
    return state != nullptr ? state->service.get() : nullptr;
}

void LocationService::Set(std::unique_ptr<LocationService> service) {
    // Replaces and destroys an earlier service; noServiceStatus stays as it was but is not read
    // while a service is set.
    engine::StateStore::Current().Get<LocationState>().service = std::move(service);
}

void LocationTool::Start(float desiredAccuracyInMeters, float updateDistanceInMeters) {
    nlohmann::ordered_json line = {{"action", "start"},
                                   {"desiredAccuracy", desiredAccuracyInMeters},
                                   {"updateDistance", updateDistanceInMeters}};
    if (LocationService* service = LocationService::current()) {
        service->Start(desiredAccuracyInMeters, updateDistanceInMeters);
        line["answered"] = "service";
    } else {
        engine::Log::Warning("LocationTool: no location service on this device");
        // Makes status() report 3 until Stop is called or a service is set.
        engine::StateStore::Current().Get<LocationState>().noServiceStatus =
            LocationService::Status::Failed;
        line["answered"] = "default";
    }
    // Read after the start, so the line shows its outcome; a service may still be initialising at
    // this point.
    line["status"] = status();
    engine::Trace::Write("location", line);
}

void LocationTool::Stop() {
    if (LocationService* service = LocationService::current()) {
        service->Stop();
    } else if (LocationState* state = Find()) {
        // Clears a failed start; with no stored state, status() already answers 0.
        state->noServiceStatus = LocationService::Status::Stopped;
    }
    engine::Trace::Write("location", {{"action", "stop"}, {"status", status()}});
}

bool LocationTool::isEnabledByUser() {
    const LocationService* service = LocationService::current();
    return service != nullptr && service->isEnabledByUser();
}

int LocationTool::status() {
    if (const LocationService* service = LocationService::current()) {
        return static_cast<int>(service->status());
    }
    const LocationState* state = Find();
    return static_cast<int>(state != nullptr ? state->noServiceStatus
                                             : LocationService::Status::Stopped);
}

float LocationTool::latitude() {
    return LastFix().latitude;
}
float LocationTool::longitude() {
    return LastFix().longitude;
}
float LocationTool::altitude() {
    return LastFix().altitude;
}
float LocationTool::horizontalAccuracy() {
    return LastFix().horizontalAccuracy;
}
float LocationTool::verticalAccuracy() {
    return LastFix().verticalAccuracy;
}
double LocationTool::timestamp() {
    return LastFix().timestamp;
}
