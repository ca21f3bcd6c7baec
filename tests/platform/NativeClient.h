#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

// A client whose persistent folder (and so its temporary-cache folder) and trace are in a
// temporary folder of the test's own.
class NativeClient : public ::testing::Test {
protected:
    void StartClient(engine::ApplicationSettings settings = {}) {
        settings.persistentDataPath = (m_dir.path() / "persistent").string();
        m_runtime =
            std::make_unique<engine::Runtime>(std::make_unique<engine::SimulatedClock>(), settings);
        ASSERT_TRUE(engine::Trace::Open(TracePath()));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime->Tick();
        }
    }
    std::string TracePath() const { return (m_dir.path() / "trace.jsonl").string(); }
    // The trace's lines of that event so far; the trace goes on in a file of its own.
    std::vector<nlohmann::json> TraceEvents(const std::string& event) {
        engine::Trace::Close();
        std::vector<nlohmann::json> lines;
        std::ifstream in(TracePath());
        for (std::string line; std::getline(in, line);) {
            nlohmann::json j = nlohmann::json::parse(line);
            if (j["event"] == event) {
                lines.push_back(std::move(j));
            }
        }
        return lines;
    }

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
};
