#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/loop/Runtime.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

#include "tests/support/LogCapture.h"

namespace enginetest {

/// Every hook call of every Recorder, as "<object name>.<Hook>".
std::vector<std::string>& Calls();

/// A component that records its hooks; "fieldValue" is its one template field.
class Recorder : public engine::Behaviour {
    ENGINE_COMPONENT(Recorder)

public:
    int fieldValue = 0;
    int runtimeCounter = 0;  // run-time state, never copied
    std::string lastMessage;

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;
    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override {
        ++runtimeCounter;
        Record("Update");
    }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }

private:
    void Record(const char* hook);
};

/// A runtime on the simulated clock at 10 frames a second, for one test.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    engine::SimulatedClock& clock() { return *m_runtime->simulatedClock(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime->Tick();
        }
    }

    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
};

}  // namespace enginetest
