#pragma once

#include "engine/ui/Canvas.h"

#include "tests/ui/CanvasFixture.h"
#include "util/ScreenTool.h"

namespace widgettest {

/// The canvas test's root as a window has it: in front of the UI camera, one unit a pixel,
/// on frames of step seconds.
class WidgetTest : public canvastest::CanvasTest {
protected:
    explicit WidgetTest(double step = 0.05) {
        auto* canvas = m_root->gameObject()->GetComponent<engine::Canvas>();
        canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(ScreenTool::uiCamera());
        m_runtime.simulatedClock()->SetFrameStep(step);
    }
};

}  // namespace widgettest
