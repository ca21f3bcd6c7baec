/*
 * Checks the trace that units leave behind, one JSON object to a line. The fixture opens a trace
 * in a temporary directory before a test makes its unit; the test then moves the unit, reads the
 * lines back with UnitEvents and sorts them by name with Only. Reading closes the trace, so it
 * comes after the last action that should be recorded.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/Trace.h"

#include "UnitFixture.h"
#include "tests/support/TempDir.h"
#include "world/MotionHash.h"

namespace worldtest {
namespace {

// What a run's trace says a character did: one line per start, not per frame.
class UnitTraceTest : public UnitTest {
protected:
    UnitTraceTest() {
        AddMesh();
        m_path = (m_dir.path() / "trace.jsonl").string();
        EXPECT_TRUE(engine::Trace::Open(m_path));
    }

    /// Closes the trace and reads its lines about units.
    std::vector<nlohmann::json> UnitEvents() {
        // Closed first, so that the file is complete when it is read. Whatever a unit does
        // afterwards is not in it.
        engine::Trace::Close();
        std::vector<nlohmann::json> found;
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);) {
            // Exceptions are off: a line that does not parse comes back as discarded and is
            // skipped.
            nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
            if (!json.is_discarded() && json.value("event", "").starts_with("unit_")) {
                found.push_back(std::move(json));
            }
        }
        return found;
    }

    // Copies the matching events in the order they were written. Each one must have an "event"
    // key, which UnitEvents has already made sure of.
    static std::vector<nlohmann::json> Only(const std::vector<nlohmann::json>& events,
                                            const std::string& event) {
        std::vector<nlohmann::json> picked;
        for (const nlohmann::json& e : events) {
            if (e["event"] == event) {
                picked.push_back(e);
            }
        }
        return picked;
    }

    testsupport::TempDir m_dir;
    std::string m_path;
};

TEST_F(UnitTraceTest, AWalkWithAnActionIsOneMoveAndOneDone) {
    Unit* unit = MakeUnit("Hero", {-6, 0, 6});
    unit->SetNavEnable(true);
    Frames(1);
    int done = 0;
    unit->FindPathWithAction(
        {6, 0, 6}, [&] { ++done; }, nullptr, 0.5f);
    ASSERT_TRUE(FramesUntil(400, [&] { return done > 0; }));
    // The walk is over, but the idle motion starts a little later and has to be in the trace
    // before it is closed.
    Frames(10);

    const auto events = UnitEvents();
    const auto moves = Only(events, "unit_move");
    ASSERT_EQ(moves.size(), 1u);  // the action re-issues its move; only the first starts one
    EXPECT_EQ(moves[0]["unit"], "Hero");
    EXPECT_NEAR(moves[0]["from"][0].get<float>(), -6.0f, 0.01f);
    EXPECT_NEAR(moves[0]["to"][0].get<float>(), 6.0f, 0.01f);
    const auto dones = Only(events, "unit_pathfind_done");
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_NEAR(dones[0]["target"][2].get<float>(), 6.0f, 0.01f);
    EXPECT_TRUE(Only(events, "unit_pathfind_cancelled").empty());

    // The run motion starts once for the whole walk, idle once after it.
    std::vector<std::string> motions;
    for (const nlohmann::json& e : Only(events, "unit_motion")) {
        motions.push_back(e["motion"].get<std::string>() + "/" + e["how"].get<std::string>());
    }
    EXPECT_EQ(motions, (std::vector<std::string>{"Run/started", "Idle/started"}));
}

TEST_F(UnitTraceTest, ArrivalIsTracedForAPlainMoveAndABreakIsACancel) {
    Unit* unit = MakeUnit("Hero", {-6, 0, 6});
    unit->SetNavEnable(true);
    Frames(1);
    unit->MoveTo({-2, 0, 6});
    ASSERT_TRUE(FramesUntil(200, [&] { return !unit->isNavMoving(); }));
    int broken = 0;
    unit->FindPathWithAction(
        {6, 0, 6}, [] {}, [&] { ++broken; }, 0.5f);
    // Lets the action issue its move, which is the second "unit_move" counted at the end. StopMove
    // then breaks the action and not just a plan.
    Frames(3);
    unit->StopMove();
    ASSERT_EQ(broken, 1);

    const auto events = UnitEvents();
    const auto arrivals = Only(events, "unit_arrived");
    // Only the plain move arrives. The action was cut short and adds no arrival.
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_NEAR(arrivals[0]["at"][0].get<float>(), -2.0f, 0.2f);
    const auto cancels = Only(events, "unit_pathfind_cancelled");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_NEAR(cancels[0]["target"][0].get<float>(), 6.0f, 0.01f);
    EXPECT_TRUE(Only(events, "unit_pathfind_done").empty());
    EXPECT_EQ(Only(events, "unit_move").size(), 2u);
}

TEST_F(UnitTraceTest, ReplaysAndForcedMotionsSayHowTheyStarted) {
    Unit* unit = MakeUnit("Hero", {-6, 0, 6});
    Frames(1);
    unit->ChangeMotionForce(MotionHash::Attacked, -1.0f, false);
    Frames(2);
    // The motion is already playing, so this call restarts it and is traced as "replay", where the
    // first was "force".
    unit->ChangeMotion(MotionHash::Attacked, -1.0f, false);  // a second hit restarts it

    std::vector<std::string> motions;
    // Only returns copies, so the loop does not depend on the temporary list it was given.
    for (const nlohmann::json& e : Only(UnitEvents(), "unit_motion")) {
        motions.push_back(e["motion"].get<std::string>() + "/" + e["how"].get<std::string>());
    }
    EXPECT_EQ(motions, (std::vector<std::string>{"Attacked/force", "Attacked/replay"}));
}

}  // namespace
}  // namespace worldtest
