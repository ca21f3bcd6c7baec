#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/StringHash.h"

#include "world/MotionBase.h"

/// The built-in motions by the animator's name hash of their state's full path, and the
/// client's shared table of how motions compete (scripts add their own rows through the
/// global "SetMotionBase"). The hashes are constants; the table belongs to the client.
class MotionHash {
public:
    using MotionMap = std::unordered_map<int32_t, MotionBase>;

    static constexpr int32_t None = 0;
    static constexpr int32_t Idle = engine::StringToHash("Base Layer.Idle");
    static constexpr int32_t Walk = engine::StringToHash("Base Layer.Walk");
    static constexpr int32_t Run = engine::StringToHash("Base Layer.Run");
    static constexpr int32_t Jump = engine::StringToHash("Base Layer.Jump");
    static constexpr int32_t Attacked = engine::StringToHash("Base Layer.Attacked");
    static constexpr int32_t Die = engine::StringToHash("Base Layer.Die");
    static constexpr int32_t FloatUp = engine::StringToHash("Base Layer.FloatUp");
    static constexpr int32_t Floating = engine::StringToHash("Base Layer.Floating");
    static constexpr int32_t FloatDown = engine::StringToHash("Base Layer.FloatDown");
    static constexpr int32_t FallDown = engine::StringToHash("Base Layer.FallDown");
    static constexpr int32_t Falling = engine::StringToHash("Base Layer.Falling");
    static constexpr int32_t FallUp = engine::StringToHash("Base Layer.FallUp");
    /// The animator parameter "index" that selects the state to enter.
    static constexpr int32_t CtrlIndexHash = engine::StringToHash("index");

    /// The shared table, or nullptr until something has used it.
    static const MotionMap* DefaultMotionMap();
    /// Builds the shared table with the twelve built-in rows.
    static void Initialize();
    static void SetMotionBase(int32_t nameHash, int32_t priority, float exitTime,
                              float faceExitTime, int32_t rePlayGroup, bool fallbackIdle);
    /// custom first (when given), then the shared table; otherwise the warning
    /// "MotionHash not contain motion: " and the name, and an all-zero record.
    static MotionBase GetMotionBase(int32_t nameHash, const MotionMap* customMotionMap);
    static int32_t Priority(int32_t nameHash, const MotionMap* customMotionMap);
    static float ExitTime(int32_t nameHash, const MotionMap* customMotionMap);
    static float FaceExitTime(int32_t nameHash, const MotionMap* customMotionMap);
    static int32_t RePlayGroup(int32_t nameHash, const MotionMap* customMotionMap);
    static bool FallbackIdle(int32_t nameHash, const MotionMap* customMotionMap);
    /// The member name whose value is nameHash ("None" for 0), or "".
    static std::string HashToName(int32_t nameHash);
};
