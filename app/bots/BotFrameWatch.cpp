#include "app/bots/BotFrameWatch.h"

#include "engine/app/Application.h"
#include "engine/loop/Time.h"

ENGINE_DEFINE_COMPONENT(BotFrameWatch, engine::Behaviour)

void BotFrameWatch::Update() {
    const int fps = engine::Application::targetFrameRate();
    ++m_frames;
    // The first frame has no frame before it to be late after.
    if (m_frames > 1 && fps > 0 &&
        engine::Time::unscaledDeltaTime() > 1.5f / static_cast<float>(fps)) {
        ++m_late;
    }
}
