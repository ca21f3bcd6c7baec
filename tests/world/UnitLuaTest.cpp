/*
 * Runs Lua chunks against real units and checks the effects from both sides, through script return
 * values and through the C++ objects. The fixture registers the binders, takes the script manager
 * and places a hero on the mesh with navigation on. DoString changes the script's world and Eval
 * reads one value back as text. Globals set by one chunk, such as hero and log, are still there
 * for the next, so later calls lean on earlier ones.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/lua/EngineLua.h"
#include "engine/lua/EngineRenderLua.h"
#include "engine/scene/GameObject.h"

#include "UnitFixture.h"
#include "render/RenderLua.h"
#include "script/LuaManager.h"
#include "script/ScriptLua.h"
#include "util/MonoSingleton.h"
#include "util/UtilLua.h"
#include "world/MotionHash.h"
#include "world/WorldLua.h"

namespace worldtest {
namespace {

// Scripts drive units only through the bound classes, with script functions as callbacks.
class UnitLuaTest : public UnitTest {
protected:
    UnitLuaTest() {
        AddMesh();
        MonoSingletonHost::SetReady(true);
        // Binders and the motion handler are handed over before the manager is first asked for, so
        // the chunks find the bound classes and SetMotionBase.
        LuaManager::SetBinders(
            {&BindEngine, &BindEngineRender, &BindUtil, &BindScriptHost, &BindRender, &BindWorld});
        LuaManager::SetMotionBaseHandler(&MotionHash::SetMotionBase);
        m_lua = LuaManager::instance();
        // Starts at x = -6 so that a walk to x = 6 has to pass the obstacle between them.
        m_hero = MakeUnit("Hero", {-6, 0, 0});
        m_hero->SetNavEnable(true);
        Frames(1);
    }

    std::string Eval(const std::string& chunk) {
        auto values = m_lua->DoString(chunk, "test");
        if (!values || values->empty()) {
            return "<none>";
        }
        return values->front().text.empty() &&
                       values->front().kind == LuaManager::Value::Kind::Number
                   ? std::to_string(values->front().number)
                   : values->front().text;
    }

    LuaManager* m_lua = nullptr;
    Unit* m_hero = nullptr;
};

TEST_F(UnitLuaTest, AScriptWalksAUnitRoundTheObstacleAndIsToldWhenItArrives) {
    m_lua->DoString(R"(
        hero = GameObject.Find("Hero"):GetComponent("Unit")
        log = {}
        hero:FindPathWithAction(Vector3(6, 0, 0),
            function() log[#log + 1] = "arrived" end,
            function() log[#log + 1] = "broken" end, 0.5)
    )",
                    "walk");
    EXPECT_EQ(Eval("return tostring(hero.isPathFinding)"), "true");
    // The limit is 400 frames, about 13 s of simulated time.
    ASSERT_TRUE(FramesUntil(400, [&] { return !m_hero->isPathFinding(); }));
    EXPECT_EQ(Eval("return table.concat(log, ',')"), "arrived");
    // The script asked to stop 0.5 short of x = 6, so the hero should end near 5.5; 5.4 leaves
    // some slack.
    EXPECT_EQ(Eval("return tostring(hero.position.x > 5.4)"), "true");
    EXPECT_EQ(Eval("return tostring(hero.isNavMoving)"), "false");
}

TEST_F(UnitLuaTest, ABreakReachesTheScriptAndPropertiesReadBack) {
    m_lua->DoString(R"(
        hero = GameObject.Find("Hero"):GetComponent("Unit")
        log = {}
        hero:FindPathWithAction(Vector3(6, 0, 0), function() log[#log + 1] = "arrived" end,
            function() log[#log + 1] = "broken" end)
        hero:SetSpeed(4, 4, 720)
        hero.followDis = 2.5
        hero.footSE = "step"
    )",
                    "setup");
    // At speed 4 the 12 units would take at least 3 s, so after 10 frames, a third of a second,
    // the walk is still under way and stopping it counts as a break.
    Frames(10);
    m_lua->DoString("hero:StopMove()", "stop");
    EXPECT_EQ(Eval("return table.concat(log, ',')"), "broken");
    EXPECT_EQ(Eval("return hero.curMoveSpeed"), std::to_string(4.0));
    EXPECT_EQ(Eval("return hero.followDis"), std::to_string(2.5));
    EXPECT_EQ(Eval("return hero.footSE"), "step");
    EXPECT_EQ(Eval("return tostring(hero.navEnable)"), "true");
    EXPECT_EQ(Eval("return Unit.navCollisionType"), std::to_string(2.0));
    EXPECT_EQ(Eval("return NavMeshTool.areaWalkable"), std::to_string(17.0));
    // A straight path has two points, its start and end. Three or more mean that it bends round
    // the obstacle.
    EXPECT_EQ(Eval("return NavMeshTool.CalculatePathByPoint(Vector3(-6,0,0), Vector3(6,0,0), -1) "
                   ">= 3 and 'round' or 'straight'"),
              "round");
}

TEST_F(UnitLuaTest, SetMotionBaseReachesTheMotionTable) {
    m_lua->DoString(R"(
        skill = Animator.StringToHash("Base Layer.Skill")
        SetMotionBase(skill, 7, 0.6, 0.5, 0, false)
    )",
                    "motions");
    const int32_t skill = engine::StringToHash("Base Layer.Skill");
    // Read from C++ with no unit's own map, so the row must have reached the shared table. The
    // script's arguments after the hash match the fields in order.
    EXPECT_EQ(MotionHash::GetMotionBase(skill, nullptr), (MotionBase{7, 0.6f, 0.5f, 0, false}));
    EXPECT_EQ(Eval("return MotionHash.Priority(skill)"), std::to_string(7.0));
    EXPECT_EQ(Eval("return MotionHash.HashToName(MotionHash.Die)"), "Die");
    EXPECT_EQ(Eval("return tostring(MotionHash.Idle == Animator.StringToHash('Base Layer.Idle'))"),
              "true");
    EXPECT_EQ(Eval("local u = GameObject.Find('Hero'):GetComponent('Unit'); "
                   "return tostring(u:ChangeMotion(MotionHash.Jump))"),
              "true");
}

TEST_F(UnitLuaTest, TheRenderHelpersAreThere) {
    // 256 is 1 << 8, the mask form of the layer number 8 that Layer.sPlayer sets below.
    EXPECT_EQ(Eval("return Layer.mkUnit"), std::to_string(256.0));
    // Digits are counted from the right, starting at 0: 12345 / 1000 is 12, whose last digit is 2.
    // A position past the last digit gives 0.
    EXPECT_EQ(Eval("return MathTool.GetDecimalBitValue(12345, 3)"), std::to_string(2.0));
    EXPECT_EQ(Eval("return MathTool.GetDecimalBitValue(12345, 40)"), std::to_string(0.0));
    EXPECT_EQ(Eval("local v, s = MathTool.SafeSmoothDamp(0, 10, 0, 0.5); return tostring(v > 0 and "
                   "s > 0)"),
              "true");
    m_lua->DoString("Layer.SetAllLayer(GameObject.Find('Hero').transform, Layer.sPlayer)", "layer");
    EXPECT_EQ(m_hero->gameObject()->layer(), 8);  // not tagged PlayerWidget
}

TEST_F(UnitLuaTest, AScriptsVolumeHearsAVisitorAndDestroysItselfOnItsAnswer) {
    // Half a unit from the hero, so inside the 2 by 2 by 2 volume from the start.
    Unit* visitor = MakeUnit("Visitor", {-6, 0, 0.5f});
    visitor->SetRigidBodyEnable(true);
    m_lua->DoString(R"(
        heard = {}
        hero = GameObject.Find("Hero"):GetComponent("Unit")
        hero:SetTrigger(nil, Vector3(2, 2, 2))
        UnitTrigger.SetTrigger(hero, function(unit, flag)
            heard[#heard + 1] = unit.gameObject.name .. ":" .. flag
            return 3
        end, Vector3(2, 2, 2))
    )",
                    "volume");
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "SetTrigger callback is null: Hero (Unit)"));
    Frames(40);
    // Exactly one entry: the volume is gone after its first answer and reports nothing more.
    EXPECT_EQ(Eval("return table.concat(heard, ',')"), "Visitor:1");
    // Looked up by name because the hero has been destroyed, and m_hero must not be used from here
    // on.
    EXPECT_EQ(engine::GameObject::Find("Hero"), nullptr);
}

TEST_F(UnitLuaTest, ThePresentationPropertiesReadBack) {
    m_lua->DoString(R"(
        hero = GameObject.Find("Hero"):GetComponent("Unit")
        hero.shadowType = 0
        hero.shadowEnable = false
        hero.layer = Layer.sFightUnit
        Unit.realShadowPlayer = false
    )",
                    "setup");
    EXPECT_EQ(m_hero->shadowType(), Unit::ShadowType::None);
    EXPECT_FALSE(m_hero->shadowEnable());
    EXPECT_EQ(Eval("return hero.layer"), std::to_string(15.0));
    EXPECT_EQ(Eval("return tostring(Unit.realShadow)"), "false");  // no light tagged RealLight
    EXPECT_EQ(
        Eval("return Unit.realLight.gameObject.name .. ' ' .. tostring(Unit.realLight.enabled)"),
        "no_real_light false");
    EXPECT_EQ(Eval("return tostring(hero.smRender)"), "nil");
    // This fixture creates no camera, and the call must still return a point with an x.
    EXPECT_EQ(Eval("local p = hero:GetScreenPos(1); return tostring(p.x ~= nil)"), "true");
}

}  // namespace
}  // namespace worldtest
