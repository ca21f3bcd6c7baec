/*
 * Gives engine tests a fresh runtime and a component whose hook calls land in one shared list in
 * the order they happen, so a test can check order across objects.
 */
#include "tests/engine/EngineFixture.h"

#include "engine/app/Application.h"
#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"

namespace enginetest {

ENGINE_DEFINE_COMPONENT(Recorder, engine::Behaviour)

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void Recorder::Record(const char* hook) {
    Calls().push_back(gameObject()->name() + "." + hook);
}

bool Recorder::ReceiveMessage(std::string_view method, const std::any& arg) {
    if (method != "OnPing") {
        return false;
    }
    const std::string* text = std::any_cast<std::string>(&arg);
    lastMessage = text != nullptr ? *text : "<none>";
    Record("OnPing");
    return true;
}

void Recorder::ReadFields(const engine::TemplateReader& reader) {
    fieldValue = reader.GetInt("fieldValue", fieldValue);
}

void Recorder::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetInt("fieldValue", fieldValue);
}

EngineTest::EngineTest() {
    Calls().clear();
    m_runtime = std::make_unique<engine::Runtime>();
    engine::Application::SetTargetFrameRate(10);
    engine::Time::SetFixedDeltaTime(0.1f);  // one physics step a frame
    engine::ComponentRegistry::Add<Recorder>();
}

EngineTest::~EngineTest() {
    // Clearing comes after the runtime is gone, so whatever hooks record during teardown is
    // dropped too.
    m_runtime.reset();
    Calls().clear();
}

}  // namespace enginetest
