#pragma once

#include <cstdint>
#include <memory>

#include "engine/routine/Enumerator.h"

namespace engine {

/// What a suspended routine waits on, with the moment it started waiting. Internal to
/// the routine scheduler.
struct Wait {
    enum class Kind : uint8_t {
        None,
        Frame,
        Seconds,
        Realtime,
        EndOfFrame,
        FixedStep,
        Routine,
        Enumerator
    };

    Kind kind = Kind::None;
    int frame = 0;           // frame count when the wait began
    uint64_t fixedStep = 0;  // fixed-step count when the wait began
    bool beganAtEndOfFrame = false;
    double until = 0.0;  // for timed waits
    uint64_t routineId = 0;
    std::shared_ptr<Enumerator> enumerator;
    std::unique_ptr<Wait> nested;  // what the enumerator hands out, waited on first
};

}  // namespace engine
