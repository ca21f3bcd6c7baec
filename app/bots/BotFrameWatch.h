#pragma once

#include "engine/scene/Behaviour.h"

/// Counts a bot client's frames and the late ones: a frame is late when it starts more than
/// half a frame after it was due at the target frame rate.
class BotFrameWatch : public engine::Behaviour {
    ENGINE_COMPONENT(BotFrameWatch)

public:
    long long frames() const { return m_frames; }
    long long lateFrames() const { return m_late; }

protected:
    void Update() override;

private:
    long long m_frames = 0;
    long long m_late = 0;
};
