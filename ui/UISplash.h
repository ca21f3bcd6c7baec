#pragma once

#include <memory>

#include "engine/core/Handle.h"
#include "engine/routine/Routine.h"

#include "ui/UIBase.h"
#include "util/WaitForSignal.h"

namespace engine {
class Image;
}

/// The start-up splash picture, named "UISplash": fully visible for duration seconds, then
/// faded out over fadeOutTime seconds and hidden (game time).
class UISplash : public UIBase {
    ENGINE_COMPONENT(UISplash)

public:
    engine::Handle<engine::Image> image;
    /// Seconds.
    float duration = 1.5f;
    /// Seconds.
    float fadeOutTime = 0.5f;

    /// Completes when the splash has faded out and hidden; at once when there is no splash
    /// (or it is not shown, so that nothing could fade it).
    static std::shared_ptr<WaitForSignal> WaitDone();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

private:
    engine::Routine SplashRoutine(std::shared_ptr<WaitForSignal> signal);
};
