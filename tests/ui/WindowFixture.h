#pragma once

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/Trace.h"
#include "engine/resources/Resources.h"

#include "tests/bundles/BundleFixture.h"
#include "ui/UIBlackFade.h"
#include "ui/UILoading.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"
#include "ui/UISmallLoading.h"

namespace windowtest {

/// The host's windows from the repository's built-in templates, over a UI root on the
/// simulated clock (30 frames a second), with a real resource server for bundle work.
class WindowTest : public bundlestest::BundleTest {
protected:
    static constexpr int kFps = 30;

    WindowTest() {
        engine::Resources::SetFolder(VELDOR_RESOURCES_DIR);
        UIManager::CreateRoot();
    }

    /// Whole frames for that many seconds.
    void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds * kFps))); }

    /// Starts the run trace into the test's folder.
    std::string OpenTrace() {
        const std::string path = (m_dir.path() / "trace.jsonl").string();
        EXPECT_TRUE(engine::Trace::Open(path));
        return path;
    }
    /// Closes the trace and reads its lines of that event.
    static std::vector<nlohmann::json> TraceEvents(const std::string& path,
                                                   const std::string& event) {
        engine::Trace::Close();
        std::vector<nlohmann::json> found;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
            if (!json.is_discarded() && json.value("event", "") == event) {
                found.push_back(std::move(json));
            }
        }
        return found;
    }
};

}  // namespace windowtest
