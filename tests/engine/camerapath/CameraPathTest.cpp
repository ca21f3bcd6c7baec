/*
 * Checks camera paths in two stages: first the parsing and sampling of a path by itself, then a
 * player component that moves a camera along one. The player tests build their component through
 * the whole chain, from path text to template, parsed tree and instantiated object. They run
 * engine frames and compare the camera with the path sampled at the player's own time, so the
 * expected pose does not depend on the frame length. A final test plays a path while game time
 * stands still.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/camerapath/CameraPath.h"
#include "engine/camerapath/CameraPathPlayer.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/ExpectNearVec.h"

namespace enginetest {
namespace {

using engine::CameraPath;
using testsupport::ExpectNear;

// Three points over 2 s, the field of view widening from 40 to 60.
const char* kPath = R"({"points": [
    {"time": 0, "position": [0, 5, -10], "lookAt": [0, 0, 0], "fov": 40},
    {"time": 1, "position": [10, 5, 0], "rotation": [0, -90, 0], "fov": 50},
    {"time": 2, "position": [0, 5, 10], "rotation": [0, 0, 0, 1], "fov": 60}]})";

// The text is turned into JSON first, so the reason reported here concerns the path itself and not
// JSON syntax.
CameraPath Parsed(const char* text) {
    CameraPath path;
    std::string why;
    EXPECT_TRUE(CameraPath::Parse(CameraPath::Json::parse(text), path, &why)) << why;
    return path;
}

TEST(CameraPathParse, PassesThroughItsPointsAndHoldsAtTheEnds) {
    const CameraPath path = Parsed(kPath);
    ASSERT_EQ(path.points().size(), 3u);
    EXPECT_FLOAT_EQ(path.duration(), 2.0f);
    EXPECT_TRUE(path.hasFov());
    EXPECT_FALSE(path.realTime());
    // Times before the first point or after the last give the pose of that end, as -1 and 9 show.
    // The field of view changes evenly between points, so 1.5 lies halfway from 50 to 60, at 55.
    struct Case {
        float t;
        glm::vec3 position;
        float fov;
    } const cases[] = {{-1, {0, 5, -10}, 40}, {0, {0, 5, -10}, 40}, {1, {10, 5, 0}, 50},
                       {1.5f, {0, 0, 0}, 55}, {2, {0, 5, 10}, 60},  {9, {0, 5, 10}, 60}};
    for (const Case& c : cases) {
        const CameraPath::Pose pose = path.Sample(c.t);
        // At 1.5 the position lies on the curve between two points and has no simple expected
        // value, so the one in the table is not used.
        if (c.t != 1.5f) {
            ExpectNear(pose.position, c.position);
        }
        EXPECT_NEAR(pose.fov, c.fov, 1e-4f) << c.t;
    }
    // The curve bends through the middle point rather than cutting the corner.
    const glm::vec3 between = path.Sample(1.5f).position;
    EXPECT_GT(glm::length(glm::vec2(between.x, between.z)), 5.0f / std::sqrt(2.0f));
    // The first point looks at the origin: forward is toward it.
    const glm::vec3 forward = path.Sample(0).rotation * glm::vec3(0, 0, 1);
    // From (0, 5, -10) to the origin is (0, -5, 10). Forward is +z in the camera's own space.
    ExpectNear(forward, glm::normalize(glm::vec3(0, -5, 10)));
    // Its template form reads back the same.
    CameraPath again;
    ASSERT_TRUE(CameraPath::Parse(path.ToJson(), again, nullptr));
    // Samples between two points, so the comparison covers the curve and not merely the stored
    // positions.
    ExpectNear(again.Sample(0.7f).position, path.Sample(0.7f).position);
}

TEST(CameraPathParse, RefusesWhatItCannotPlay) {
    // A point needs an orientation, either a target or a rotation, and a target equal to its own
    // position gives no direction. Times must strictly increase, so two points at 1 are refused.
    // The field of view belongs on every point or on none, and 180 is already too wide.
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {R"([])", "a JSON object"},
        {R"({"points": []})", "\"points\" is not a list"},
        {R"({"points": [{"time": 0, "position": [0, 0, 0]}]})", "one of \"lookAt\" and"},
        {R"({"points": [{"time": 0, "position": [0, 0], "rotation": [0, 0, 0]}]})",
         "\"position\" is not a point"},
        {R"({"points": [{"time": 0, "position": [1, 1, 1], "lookAt": [1, 1, 1]}]})",
         "the point's own position"},
        {R"({"points": [{"time": 1, "position": [0, 0, 0], "rotation": [0, 0, 0]},
                        {"time": 1, "position": [0, 0, 1], "rotation": [0, 0, 0]}]})",
         "does not come after"},
        {R"({"points": [{"time": 0, "position": [0, 0, 0], "rotation": [0, 0, 0], "fov": 50},
                        {"time": 1, "position": [0, 0, 1], "rotation": [0, 0, 0]}]})",
         "on some points only"},
        {R"({"points": [{"time": 0, "position": [0, 0, 0], "rotation": [0, 0, 0], "fov": 180}]})",
         "\"fov\""},
        {R"({"realTime": 1, "points": [{"time": 0, "position": [0, 0, 0], "rotation": [0, 0, 0]}]})",
         "\"realTime\""},
    };
    for (const Case& c : cases) {
        CameraPath path;
        std::string why;
        EXPECT_FALSE(CameraPath::Parse(CameraPath::Json::parse(c.text), path, &why)) << c.text;
        EXPECT_THAT(why, testing::HasSubstr(c.message)) << c.text;
        // A refusal leaves no points behind, even where the first point was good and the second
        // was not.
        EXPECT_TRUE(path.empty());
    }
    // This function takes raw text, so broken JSON is its own problem to handle. It answers with
    // an empty string and accepts a null pointer for the reason.
    EXPECT_TRUE(CameraPath::ToTemplate("{", "x", nullptr).empty());
}

class CameraPathPlayerTest : public EngineTest {
protected:
    // The setup is here and not in a constructor because ASSERT macros need a function returning
    // void. A fatal failure in SetUp also keeps the test body from running.
    void SetUp() override {
        m_camera = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
        std::string why;
        const std::string text = CameraPath::ToTemplate(kPath, "Intro", &why);
        ASSERT_FALSE(text.empty()) << why;
        auto tree = engine::Template::Parse(text, "Intro", &why);
        ASSERT_NE(tree, nullptr) << why;
        engine::GameObject* go = engine::Instantiate(*tree);
        ASSERT_NE(go, nullptr);
        // The lookup is not checked here, so each test asserts that the player exists before using
        // it.
        m_player = go->GetComponent<engine::CameraPathPlayer>();
    }

    engine::Camera* m_camera = nullptr;
    engine::CameraPathPlayer* m_player = nullptr;
};

TEST_F(CameraPathPlayerTest, MovesTheCameraAlongThePathAndReportsItsEndOnce) {
    ASSERT_NE(m_player, nullptr);
    ASSERT_EQ(m_player->path().points().size(), 3u);
    int ends = 0;
    // Counts calls through a reference to a local, which is enough because the player runs only
    // while the test does.
    m_player->onFinished = [&] { ++ends; };
    m_player->Play(m_camera);
    // Play puts the camera on the first point at once, before any frame has run.
    ExpectNear(m_camera->transform()->position(), glm::vec3(0, 5, -10));
    EXPECT_FLOAT_EQ(m_camera->fieldOfView(), 40.0f);
    Frames(4);
    // Where the path is at the time played, the field of view on the way from 40 to 50.
    ASSERT_GT(m_player->time(), 0.0f);
    ExpectNear(m_camera->transform()->position(),
               m_player->path().Sample(m_player->time()).position);
    EXPECT_GT(m_camera->fieldOfView(), 40.0f);
    EXPECT_LT(m_camera->fieldOfView(), 50.0f);
    EXPECT_EQ(ends, 0);
    ASSERT_TRUE(m_player->isPlaying());
    // The limit makes a path that never ends fail the check below instead of hanging the test.
    for (int i = 0; i < 40 && ends == 0; ++i) {
        Frames(1);
    }
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(m_player->isPlaying());
    // The time stops exactly at the path's duration, even if the last frame stepped beyond it.
    EXPECT_FLOAT_EQ(m_player->time(), 2.0f);
    ExpectNear(m_camera->transform()->position(), glm::vec3(0, 5, 10));
    EXPECT_FLOAT_EQ(m_camera->fieldOfView(), 60.0f);
    // Further frames after the end must not call the callback again.
    Frames(5);
    EXPECT_EQ(ends, 1);

    // Stopped on the way, it stays put and reports nothing.
    m_player->Play(m_camera);
    Frames(3);
    m_player->Stop();
    const glm::vec3 at = m_camera->transform()->position();
    // Long enough for the 2 s path to have finished had it kept playing, so both the pose and the
    // count would show it.
    Frames(30);
    ExpectNear(m_camera->transform()->position(), at);
    EXPECT_EQ(ends, 1);
}

TEST_F(CameraPathPlayerTest, ARealTimePathPlaysWhileTheGameIsPaused) {
    ASSERT_NE(m_player, nullptr);
    CameraPath path = Parsed(R"({"realTime": true, "points": [
        {"time": 0, "position": [0, 0, 0], "rotation": [0, 0, 0]},
        {"time": 0.5, "position": [0, 0, 5], "rotation": [0, 0, 0]}]})");
    // Replaces the path that came with the template.
    m_player->SetPath(path);
    bool ended = false;
    m_player->onFinished = [&] { ended = true; };
    // A scale of zero stops the scaled game clock, so only a path that follows real time can move
    // on.
    engine::Time::SetTimeScale(0.0f);
    m_player->Play(m_camera);
    Frames(8);
    // An EXPECT lets the test carry on after a failure, so the time scale below is restored either
    // way.
    EXPECT_TRUE(ended);
    engine::Time::SetTimeScale(1.0f);
}

}  // namespace
}  // namespace enginetest
