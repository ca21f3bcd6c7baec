/*
 * Publishes the world classes to Lua: animators, navigation agents, motion tables, units, trigger
 * volumes and path tools. Most of the code is thin free functions that BindWorld() passes to
 * LuaClass as template arguments; they fill in optional arguments, wrap static calls and turn
 * plain fields and enums into getters and setters. BindWorld() registers the world types first,
 * then each class, and adds named constants to a class's table once that class exists. The
 * wrappers keep no state, so whatever a script changes lives in the classes behind them.
 */
#include "world/WorldLua.h"

#include <memory>
#include <optional>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/render/Light.h"

#include "world/CameraManagerLua.h"
#include "world/MotionHash.h"
#include "world/NavMeshTool.h"
#include "world/UIScenePickLua.h"
#include "world/Unit.h"
#include "world/UnitTrigger.h"
#include "world/WorldTypes.h"

namespace {

// ---- MotionHash ----------------------------------------------------------------------------

// The unit's own table when a unit is given: scripts hold no table of their own.
const MotionHash::MotionMap* TableOf(const std::optional<Unit*>& unit) {
    // An omitted unit and a null one come to the same thing, a null table. The optional is tested
    // before it is read, since reading an empty one is undefined.
    return unit && *unit != nullptr ? (*unit)->customMotionMap() : nullptr;
}
std::shared_ptr<MotionBase> GetMotionBase(int nameHash, std::optional<Unit*> unit) {
    // The script gets an object of its own, built from the lookup result, so what it holds does
    // not change when the entry is set anew later.
    return std::make_shared<MotionBase>(MotionHash::GetMotionBase(nameHash, TableOf(unit)));
}
// This and the lookups below hand MotionHash both the hash and the unit's table. Which of the
// tables wins is decided there, so a change of that rule needs no change here.
int Priority(int nameHash, std::optional<Unit*> unit) {
    return MotionHash::Priority(nameHash, TableOf(unit));
}
float ExitTime(int nameHash, std::optional<Unit*> unit) {
    return MotionHash::ExitTime(nameHash, TableOf(unit));
}
float FaceExitTime(int nameHash, std::optional<Unit*> unit) {
    return MotionHash::FaceExitTime(nameHash, TableOf(unit));
}
int RePlayGroup(int nameHash, std::optional<Unit*> unit) {
    return MotionHash::RePlayGroup(nameHash, TableOf(unit));
}
bool FallbackIdle(int nameHash, std::optional<Unit*> unit) {
    return MotionHash::FallbackIdle(nameHash, TableOf(unit));
}
// Takes no unit, unlike the lookups above, so a script cannot reach a unit's own table through it.
void SetMotionBase(int nameHash, int priority, float exitTime, float faceExitTime, int rePlayGroup,
                   bool fallbackIdle) {
    MotionHash::SetMotionBase(nameHash, priority, exitTime, faceExitTime, rePlayGroup,
                              fallbackIdle);
}
std::string HashToName(int nameHash) {
    return MotionHash::HashToName(nameHash);
}
void Initialize() {
    MotionHash::Initialize();
}

// The Mb functions turn the fields of MotionBase into getters. No setters go with them, so a
// script can read an entry but not alter it; new values go in through SetMotionBase().
int MbPriority(const MotionBase& m) {
    return m.priority;
}
float MbExitTime(const MotionBase& m) {
    return m.exitTime;
}
float MbFaceExitTime(const MotionBase& m) {
    return m.faceExitTime;
}
int MbRePlayGroup(const MotionBase& m) {
    return m.rePlayGroup;
}
bool MbFallbackIdle(const MotionBase& m) {
    return m.fallbackIdle;
}

// ---- Unit ----------------------------------------------------------------------------------

template <float Unit::*Field>
struct FieldOf {
    // The member pointer is a template argument, so every float field gets its own pair of plain
    // functions whose addresses Property can take: FieldOf<&Unit::followDis> reads and writes
    // followDis and nothing else. Values are stored as given, without a range check, and a field
    // that is not a float does not fit.
    static float Get(const Unit& u) { return u.*Field; }
    static void Set(Unit& u, float v) { u.*Field = v; }
};

// Returned by reference, so no copy is made here, while the setter takes its string by value and
// moves it in. The footSE pair works the same way.
const std::string& GetFootEffect(const Unit& u) {
    return u.footEffect;
}
void SetFootEffect(Unit& u, std::string v) {
    u.footEffect = std::move(v);
}
const std::string& GetFootSE(const Unit& u) {
    return u.footSE;
}
void SetFootSE(Unit& u, std::string v) {
    u.footSE = std::move(v);
}
// Without a stop distance the unit is given 3. A script that wants to come closer has to pass the
// distance itself; an explicit 0 is kept, because only a missing value is replaced.
void FindPathWithAction(Unit& u, const glm::vec3& target, Unit::Action done, Unit::Action broken,
                        std::optional<float> stopDistance) {
    u.FindPathWithAction(target, std::move(done), std::move(broken), stopDistance.value_or(3.0f));
}
// A missing speedScale becomes -1, so passing -1 from a script is the same as leaving it out. A
// missing useCustom becomes false.
bool ChangeMotion(Unit& u, int nameHash, std::optional<float> speedScale,
                  std::optional<bool> useCustom) {
    return u.ChangeMotion(nameHash, speedScale.value_or(-1.0f), useCustom.value_or(false));
}
// Fills in the same defaults as ChangeMotion(), so a script can swap one call for the other
// without touching its arguments. This one gives no result to test.
void ChangeMotionForce(Unit& u, int nameHash, std::optional<float> speedScale,
                       std::optional<bool> useCustom) {
    u.ChangeMotionForce(nameHash, speedScale.value_or(-1.0f), useCustom.value_or(false));
}
bool ChangeIdleMotion(Unit& u, std::optional<bool> force) {
    return u.ChangeIdleMotion(force.value_or(false));
}
// The default for useCustom has to match the one in ChangeMotion(). Otherwise a script that first
// asks and then changes, leaving the argument out both times, would ask about one case and act on
// the other.
bool IsChangeMotionEnable(const Unit& u, int nameHash, std::optional<bool> useCustom) {
    return u.IsChangeMotionEnable(nameHash, useCustom.value_or(false));
}
bool IsChangeFaceEnable(const Unit& u, std::optional<bool> useCustom) {
    return u.IsChangeFaceEnable(useCustom.value_or(false));
}
// Both pointers are passed on as they come, null included, so any check is up to Unit.
void SyncMoveState(Unit* src, Unit* target) {
    Unit::SyncMoveState(src, target);
}
Unit* EmptyUnit() {
    return Unit::emptyUnit();
}
// The accessors from here on belong to the class and not to one unit, so a script that sets one
// changes it for all units.
int GetNavCollisionType() {
    return Unit::navCollisionType();
}
// At 0 a unit's own avoidance type counts. At any other value SetNavAvoidanceType() ignores what a
// script sets, and navAvoidanceType reads as 0.
void SetNavCollisionType(int v) {
    Unit::SetNavCollisionType(v);
}
float GetNavCollisionScale() {
    return Unit::navCollisionScale();
}
// Unit::navMeshAgent() reads the scale at the moment it creates an agent and works out the radius
// from it.
void SetNavCollisionScale(float v) {
    Unit::SetNavCollisionScale(v);
}
engine::Light* RealLight() {
    return Unit::realLight();
}
bool GetRealShadow() {
    return Unit::realShadow();
}
void SetRealShadow(bool v) {
    Unit::SetRealShadow(v);
}
bool GetRealShadowPlayer() {
    return Unit::realShadowPlayer();
}
void SetRealShadowPlayer(bool v) {
    Unit::SetRealShadowPlayer(v);
}
// nil reaches the host as the shared empty delegate: that is no callback.
void SetTrigger(Unit* unit, UnitEvent callback, const glm::vec3& size) {
    // The shared empty delegate is swapped for a default UnitEvent, so that the callback.empty()
    // test in UnitTrigger::SetTrigger() turns it away with a warning and leaves the unit's
    // collider as it was.
    UnitTrigger::SetTrigger(
        unit, luabind::IsEmptyDelegate(callback) ? UnitEvent() : std::move(callback), size);
}
// The method form of the same call: asking the unit and asking UnitTrigger end in one function, so
// nil is treated alike in both.
void SetUnitTrigger(Unit& unit, UnitEvent callback, const glm::vec3& size) {
    SetTrigger(&unit, std::move(callback), size);
}
engine::Transform* CachedTransform(Unit& u) {
    return u.cachedTransform();
}

// ---- NavMeshTool ---------------------------------------------------------------------------

int CalculatePath(engine::NavMeshAgent* agent, const glm::vec3& dest) {
    return NavMeshTool::CalculatePath(agent, dest);
}
int CalculatePathByPoint(const glm::vec3& src, const glm::vec3& dest, int mask) {
    return NavMeshTool::CalculatePathByPoint(src, dest, mask);
}
// Path points cross to Lua one at a time by index and not as a list. The index goes on as given;
// GetRoam() follows the same pattern for roaming paths.
glm::vec3 GetCorner(int index) {
    return NavMeshTool::GetCorner(index);
}
int CheckNavMeshArea(const glm::vec3& pos, float fixableMistake) {
    return NavMeshTool::CheckNavMeshArea(pos, fixableMistake);
}
// Gives a plain point, where FindValidNavMeshPos() gives an optional. The script therefore has no
// separate sign that nothing was found.
glm::vec3 CheckValidNavMeshPos(const glm::vec3& pos, int mask) {
    return NavMeshTool::CheckValidNavMeshPos(pos, mask);
}
glm::vec3 RandomPos() {
    return NavMeshTool::RandomPos();
}
glm::vec3 RandomAreaPos(const glm::vec3& start, float radius) {
    return NavMeshTool::RandomAreaPos(start, radius);
}
int CalculateRoamPath(const glm::vec3& start, float radius) {
    return NavMeshTool::CalculateRoamPath(start, radius);
}
glm::vec3 GetRoam(int index) {
    return NavMeshTool::GetRoam(index);
}

// ---- Engine classes the world hands out ----------------------------------------------------

int StringToHash(std::string_view text) {
    return engine::Animator::StringToHash(text);
}
// Reads layer 0 alone, so a motion playing on a higher layer does not show in currentStateHash.
int CurrentStateHash(const engine::Animator& a) {
    return a.GetCurrentAnimatorStateInfo(0).fullPathHash;
}
// A missing layer becomes -1 and a missing time 0. CrossFade() uses the same pair, so leaving the
// two out means the same in both calls; its fade time has no default and must be given.
void Play(engine::Animator& a, int stateHash, std::optional<int> layer,
          std::optional<float> normalizedTime) {
    a.Play(stateHash, layer.value_or(-1), normalizedTime.value_or(0.0f));
}
void CrossFade(engine::Animator& a, int stateHash, float seconds, std::optional<int> layer,
               std::optional<float> normalizedTime) {
    a.CrossFade(stateHash, seconds, layer.value_or(-1), normalizedTime.value_or(0.0f));
}
int CullingMode(const engine::Animator& a) {
    return static_cast<int>(a.cullingMode());
}
void SetCullingMode(engine::Animator& a, int mode) {
    // Clamped before the cast, so a number from a script cannot become a mode outside 0 to 2: 7 is
    // stored as 2 and -1 as 0. Reading cullingMode afterwards gives the clamped value, not the one
    // that was passed.
    a.SetCullingMode(static_cast<engine::AnimatorCullingMode>(std::clamp(mode, 0, 2)));
}

void SetNumber(lua_State* L, const char* table, const char* name, double value) {
    const LuaStackGuard guard(L);
    // The table is found by its global name, so the class must already be registered under that
    // name; before that there would be no table to write into.
    lua_getglobal(L, table);
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    // Key and value lie above the table, which puts it at -3. The raw form bypasses any __newindex
    // on the class table, so the constant lands in the table itself. The call pops key and value
    // but leaves the table, which the guard then takes off the stack.
    lua_rawset(L, -3);
}

}  // namespace

// The quoted names below are the interface that scripts are written against. A C++ function can be
// renamed freely as long as its string stays, while a changed string breaks the scripts that use
// it.
void BindWorld(lua_State* L) {
    RegisterWorldTypes();
    // The kinds of entry recur in every class below. Property with one function is read-only, and
    // with two it can be written as well. Method binds a member as it is, Extension binds a free
    // function whose first parameter is the object, and Static binds a function that needs no
    // object.
    LuaClass<engine::Animator>(L, "Animator")
        .Base<engine::Behaviour>()
        .Static<&StringToHash>("StringToHash")
        .Property<&engine::Animator::speed, &engine::Animator::SetSpeed>("speed")
        .Property<&CullingMode, &SetCullingMode>("cullingMode")
        .Property<&CurrentStateHash>("currentStateHash")
        .Method<&engine::Animator::SetInteger>("SetInteger")
        .Method<&engine::Animator::GetInteger>("GetInteger")
        .Method<&engine::Animator::SetFloat>("SetFloat")
        .Method<&engine::Animator::SetBool>("SetBool")
        .Method<&engine::Animator::SetTrigger>("SetTrigger")
        .Method<&engine::Animator::IsInTransition>("IsInTransition")
        .Extension<&Play>("Play")
        .Extension<&CrossFade>("CrossFade")
        .End();
    // The tuning values can be read and written, while the state of the path, such as
    // remainingDistance and velocity, has getters alone. destination is also read-only here; a
    // script changes it through SetDestination(). A script that calls Warp() directly goes around
    // Unit::SetPosition(), which also drops the path and corrects the height of the blob shadow.
    LuaClass<engine::NavMeshAgent>(L, "NavMeshAgent")
        .Base<engine::Behaviour>()
        .Property<&engine::NavMeshAgent::speed, &engine::NavMeshAgent::SetSpeed>("speed")
        .Property<&engine::NavMeshAgent::angularSpeed, &engine::NavMeshAgent::SetAngularSpeed>(
            "angularSpeed")
        .Property<&engine::NavMeshAgent::acceleration, &engine::NavMeshAgent::SetAcceleration>(
            "acceleration")
        .Property<&engine::NavMeshAgent::stoppingDistance,
                  &engine::NavMeshAgent::SetStoppingDistance>("stoppingDistance")
        .Property<&engine::NavMeshAgent::radius, &engine::NavMeshAgent::SetRadius>("radius")
        .Property<&engine::NavMeshAgent::height, &engine::NavMeshAgent::SetHeight>("height")
        .Property<&engine::NavMeshAgent::areaMask, &engine::NavMeshAgent::SetAreaMask>("areaMask")
        .Property<&engine::NavMeshAgent::isStopped, &engine::NavMeshAgent::SetIsStopped>(
            "isStopped")
        .Property<&engine::NavMeshAgent::remainingDistance>("remainingDistance")
        .Property<&engine::NavMeshAgent::destination>("destination")
        .Property<&engine::NavMeshAgent::hasPath>("hasPath")
        .Property<&engine::NavMeshAgent::pathPending>("pathPending")
        .Property<&engine::NavMeshAgent::velocity>("velocity")
        .Property<&engine::NavMeshAgent::isOnNavMesh>("isOnNavMesh")
        .Method<&engine::NavMeshAgent::SetDestination>("SetDestination")
        .Method<&engine::NavMeshAgent::ResetPath>("ResetPath")
        .Method<&engine::NavMeshAgent::Warp>("Warp")
        .End();
    LuaClass<MotionBase>(L, "MotionBase")
        .Property<&MbPriority>("priority")
        .Property<&MbExitTime>("exitTime")
        .Property<&MbFaceExitTime>("faceExitTime")
        .Property<&MbRePlayGroup>("rePlayGroup")
        .Property<&MbFallbackIdle>("fallbackIdle")
        .End();
    // Every entry is static, so scripts use the class as a table of functions. The same table
    // receives the named hashes below.
    LuaClass<MotionHash>(L, "MotionHash")
        .Static<&Initialize>("Initialize")
        .Static<&SetMotionBase>("SetMotionBase")
        .Static<&GetMotionBase>("GetMotionBase")
        .Static<&Priority>("Priority")
        .Static<&ExitTime>("ExitTime")
        .Static<&FaceExitTime>("FaceExitTime")
        .Static<&RePlayGroup>("RePlayGroup")
        .Static<&FallbackIdle>("FallbackIdle")
        .Static<&HashToName>("HashToName")
        .End();
    // Lets a script write MotionHash.Idle in place of hashing a string. The values come from the
    // C++ constants and are not repeated as numbers, so both sides stay in step; a new constant
    // needs a line here before scripts can see it by name.
    const std::pair<const char*, int32_t> hashes[] = {
        {"None", MotionHash::None},         {"Idle", MotionHash::Idle},
        {"Walk", MotionHash::Walk},         {"Run", MotionHash::Run},
        {"Jump", MotionHash::Jump},         {"Attacked", MotionHash::Attacked},
        {"Die", MotionHash::Die},           {"FloatUp", MotionHash::FloatUp},
        {"Floating", MotionHash::Floating}, {"FloatDown", MotionHash::FloatDown},
        {"FallDown", MotionHash::FallDown}, {"Falling", MotionHash::Falling},
        {"FallUp", MotionHash::FallUp},     {"CtrlIndexHash", MotionHash::CtrlIndexHash},
    };
    for (const auto& [name, value] : hashes) {
        // The hash travels as a double, which holds any 32-bit integer exactly, negative ones
        // included.
        SetNumber(L, "MotionHash", name, value);
    }
    // Some properties do more than read a value. navMeshAgent can create the agent and move the
    // unit onto the mesh, whereas navEnableRaw and navEnable only look. Setting curMoveSpeed has
    // no effect while the agent is off, and setting horse records where the rider is at that
    // moment. Names bound as Extension go through the wrappers above for their defaults, so
    // binding the member directly instead would make those arguments required.
    LuaClass<Unit>(L, "Unit")
        .Base<engine::Behaviour>()
        // Motions
        .Method<&Unit::GetCurMotionHash>("GetCurMotionHash")
        .Method<&Unit::GetCurMotionProcess>("GetCurMotionProcess")
        .Method<&Unit::GetCurMotionExitTime>("GetCurMotionExitTime")
        .Method<&Unit::GetCurMotionLength>("GetCurMotionLength")
        .Method<&Unit::AddCustomMotionBase>("AddCustomMotionBase")
        .Extension<&IsChangeMotionEnable>("IsChangeMotionEnable")
        .Extension<&IsChangeFaceEnable>("IsChangeFaceEnable")
        .Extension<&ChangeMotion>("ChangeMotion")
        .Extension<&ChangeMotionForce>("ChangeMotionForce")
        .Method<&Unit::ChangeAttackedMotion>("ChangeAttackedMotion")
        .Extension<&ChangeIdleMotion>("ChangeIdleMotion")
        .Property<&Unit::animator>("animator")
        .Property<&Unit::defaultIdleMotionHash, &Unit::SetDefaultIdleMotionHash>(
            "defaultIdleMotionHash")
        .Property<&Unit::defaultMoveMotionHash, &Unit::SetDefaultMoveMotionHash>(
            "defaultMoveMotionHash")
        .Property<&Unit::createTime>("createTime")
        .Property<&Unit::isVisible>("isVisible")
        .Property<&Unit::isActive>("isActive")
        .Property<&Unit::customTag, &Unit::SetCustomTag>("customTag")
        .Property<&CachedTransform>("cachedTransform")
        .Property<&Unit::timeElapse, &Unit::SetTimeElapse>("timeElapse")
        .Property<&Unit::timeDelta>("timeDelta")
        .Property<&Unit::fixHeight, &Unit::SetFixHeight>("fixHeight")
        .Property<&Unit::boundSize>("boundSize")
        .Property<&Unit::boundCenter>("boundCenter")
        .Property<&Unit::boundSizeScaled>("boundSizeScaled")
        .Property<&Unit::boundCenterScaled>("boundCenterScaled")
        .Property<&Unit::height>("height")
        .Property<&Unit::radius>("radius")
        .StaticProperty<&EmptyUnit>("emptyUnit")
        // Movement
        .Method<&Unit::SetSpeed>("SetSpeed")
        .Method<&Unit::MoveTo>("MoveTo")
        .Method<&Unit::StopMove>("StopMove")
        .Method<&Unit::FaceTo>("FaceTo")
        .Method<&Unit::FaceToAngle>("FaceToAngle")
        .Method<&Unit::FaceToDir>("FaceToDir")
        .Method<&Unit::FaceBack>("FaceBack")
        .Method<&Unit::FaceLeft>("FaceLeft")
        .Method<&Unit::FaceRight>("FaceRight")
        .Method<&Unit::StopFace>("StopFace")
        .Method<&Unit::IsReachable>("IsReachable")
        .Method<&Unit::IsValidPos>("IsValidPos")
        .Method<&Unit::HitBack>("HitBack")
        .Extension<&FindPathWithAction>("FindPathWithAction")
        .Method<&Unit::BreakFindPathAction>("BreakFindPathAction")
        .Static<&SyncMoveState>("SyncMoveState")
        .Property<&Unit::position, &Unit::SetPosition>("position")
        .Property<&Unit::angle, &Unit::SetAngle>("angle")
        .Property<&Unit::scale, &Unit::SetScale>("scale")
        .Property<&Unit::oriMoveSpeed, &Unit::SetOriMoveSpeed>("oriMoveSpeed")
        .Property<&Unit::curMoveSpeed, &Unit::SetCurMoveSpeed>("curMoveSpeed")
        .Property<&Unit::curFaceSpeed, &Unit::SetCurFaceSpeed>("curFaceSpeed")
        .Property<&Unit::curMoveSpeedScale>("curMoveSpeedScale")
        .Property<&Unit::navMeshAgent>("navMeshAgent")
        .Property<&Unit::navEnableRaw>("navEnableRaw")
        .Property<&Unit::navEnable, &Unit::SetNavEnable>("navEnable")
        .Property<&Unit::navRadius, &Unit::SetNavRadius>("navRadius")
        .Property<&Unit::navAvoidanceType, &Unit::SetNavAvoidanceType>("navAvoidanceType")
        .Property<&Unit::navAvoidancePriority, &Unit::SetNavAvoidancePriority>(
            "navAvoidancePriority")
        .Property<&Unit::curNavPos>("curNavPos")
        .Property<&Unit::isNavMoving>("isNavMoving")
        .Property<&Unit::curFaceAngle>("curFaceAngle")
        .Property<&Unit::isFacing>("isFacing")
        .Property<&Unit::isPathFinding>("isPathFinding")
        .Property<&Unit::followTarget, &Unit::SetFollowTarget>("followTarget")
        .Property<&FieldOf<&Unit::followDis>::Get, &FieldOf<&Unit::followDis>::Set>("followDis")
        .Property<&GetFootEffect, &SetFootEffect>("footEffect")
        .Property<&GetFootSE, &SetFootSE>("footSE")
        .Property<&Unit::horse, &Unit::SetHorse>("horse")
        .Property<&Unit::rigidBodyEnable, &Unit::SetRigidBodyEnable>("rigidBodyEnable")
        .StaticProperty<&GetNavCollisionType, &SetNavCollisionType>("navCollisionType")
        .StaticProperty<&GetNavCollisionScale, &SetNavCollisionScale>("navCollisionScale")
        // Presentation
        .Method<&Unit::GetScreenPos>("GetScreenPos")
        .Method<&Unit::PlayEffect>("PlayEffect")
        .Extension<&SetUnitTrigger>("SetTrigger")
        .Property<&Unit::layer, &Unit::SetLayer>("layer")
        .Property<&Unit::shadowType, &Unit::SetShadowType>("shadowType")
        .Property<&Unit::shadowEnable, &Unit::SetShadowEnable>("shadowEnable")
        .Property<&Unit::smRender>("smRender")
        .StaticProperty<&RealLight>("realLight")
        .StaticProperty<&GetRealShadow, &SetRealShadow>("realShadow")
        .StaticProperty<&GetRealShadowPlayer, &SetRealShadowPlayer>("realShadowPlayer")
        // Camera framing
        .Property<&FieldOf<&Unit::cameraHeight>::Get, &FieldOf<&Unit::cameraHeight>::Set>(
            "cameraHeight")
        .Property<&FieldOf<&Unit::cameraDis>::Get, &FieldOf<&Unit::cameraDis>::Set>("cameraDis")
        .Property<&FieldOf<&Unit::cameraPitch>::Get, &FieldOf<&Unit::cameraPitch>::Set>(
            "cameraPitch")
        .Property<&FieldOf<&Unit::cameraYaw>::Get, &FieldOf<&Unit::cameraYaw>::Set>("cameraYaw")
        .Property<&FieldOf<&Unit::cameraSmoothTime>::Get, &FieldOf<&Unit::cameraSmoothTime>::Set>(
            "cameraSmoothTime")
        .End();
    // Lets a Lua function stand where a UnitEvent is wanted, as in both forms of SetTrigger(). The
    // number it returns is the answer that UnitTrigger::Report() acts on.
    luabind::BindDelegateType<UnitEvent>(L, "Unit.UnitEvent");
    // Scripts can install a volume but not ask it who is inside: Remembers() and ForgetLeaving()
    // stay on the C++ side.
    LuaClass<UnitTrigger>(L, "UnitTrigger")
        .Base<engine::Behaviour>()
        .Static<&SetTrigger>("SetTrigger")
        .End();
    LuaClass<NavMeshTool>(L, "NavMeshTool")
        .Static<&CalculatePath>("CalculatePath")
        .Static<&CalculatePathByPoint>("CalculatePathByPoint")
        .Static<&GetCorner>("GetCorner")
        .Static<&CheckNavMeshArea>("CheckNavMeshArea")
        .Static<&CheckValidNavMeshPos>("CheckValidNavMeshPos")
        .Static<&RandomPos>("RandomPos")
        .Static<&RandomAreaPos>("RandomAreaPos")
        .Static<&CalculateRoamPath>("CalculateRoamPath")
        .Static<&GetRoam>("GetRoam")
        .End();
    // Follows the same pattern as the motion hashes, and likewise has to come after its class is
    // registered, because SetNumber() looks the table up by name.
    const std::pair<const char*, int> areas[] = {
        {"areaWalkableGround", NavMeshTool::areaWalkableGround},
        {"areaNotWalkable", NavMeshTool::areaNotWalkable},
        {"areaJump", NavMeshTool::areaJump},
        {"areaFly", NavMeshTool::areaFly},
        {"areaWalkableWater", NavMeshTool::areaWalkableWater},
        {"areaWalkable", NavMeshTool::areaWalkable},
    };
    for (const auto& [name, value] : areas) {
        SetNumber(L, "NavMeshTool", name, value);
    }
    // These two binders fill in their own classes. They run last, when the classes bound above
    // already exist in L.
    BindScenePick(L);
    BindCameraManager(L);
}
