#include "engine/audio/AudioState.h"

#include <string>

#include "engine/audio/AudioSink.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

namespace engine {

AudioState::AudioState() = default;

AudioState::~AudioState() {
    // A recording nobody finished is still closed, so what was mixed is kept.
    if (sink != nullptr) {
        std::string error;
        if (!sink->Close(&error)) {
            Log::Error("audio output: {}", error);
        }
    }
}

AudioState& AudioState::Current() {
    return StateStore::Current().Get<AudioState>();
}

double AudioState::Now() {
    Runtime* runtime = Runtime::Current();
    return runtime != nullptr ? runtime->frameTime().unscaledTime : 0.0;
}

}  // namespace engine
