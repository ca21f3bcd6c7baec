/*
 * Holds the table of competition rules for motions, looked up by name hash. The table lives in the
 * current StateStore and is built by the first access that needs it, or rebuilt by calling
 * Initialize. The single-value getters all go through GetMotionBase, which prefers a caller's
 * custom map over the shared table.
 */
#include "world/MotionHash.h"

#include <optional>
#include <utility>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

namespace {

struct MotionTableState {
    std::optional<MotionHash::MotionMap> table;
};

std::optional<MotionHash::MotionMap>& Table() {
    return engine::StateStore::Current().Get<MotionTableState>().table;
}

// The reference points into the stored table; a later Initialize replaces the contents, so do not
// keep pointers to entries across it.
MotionHash::MotionMap& EnsureTable() {
    if (!Table()) {
        MotionHash::Initialize();
    }
    return *Table();
}

}  // namespace

// Only looks: before the first use it returns nullptr instead of building the table.
const MotionHash::MotionMap* MotionHash::DefaultMotionMap() {
    const auto& table = Table();
    return table ? &*table : nullptr;
}

void MotionHash::Initialize() {
    MotionMap table;
    // Values follow the field order of MotionBase. Attacked has priority 2, both exit times 0.96
    // and group 1, so a new hit may restart it at any time.
    const std::pair<int32_t, MotionBase> rows[] = {
        {Idle, {0, 0.9f, 0.0f, 0, true}},       {Walk, {0, 0.9f, 0.0f, 0, true}},
        {Run, {0, 0.9f, 0.0f, 0, true}},        {Jump, {1, 1.0f, 1.0f, 0, true}},
        {Attacked, {2, 0.96f, 0.96f, 1, true}}, {Die, {9, 0.96f, 0.96f, 0, false}},
        {FloatUp, {3, 0.8f, 1.0f, 0, true}},    {Floating, {4, 0.5f, 1.0f, 2, true}},
        {FloatDown, {3, 0.9f, 0.96f, 0, true}}, {FallUp, {3, 0.8f, 1.0f, 0, true}},
        {Falling, {4, 0.5f, 1.0f, 3, true}},    {FallDown, {3, 0.9f, 0.9f, 0, true}},
    };
    for (const auto& [hash, row] : rows) {
        table[hash] = row;
    }
    // Replaces the whole table, so earlier SetMotionBase changes are lost.
    Table() = std::move(table);
}

void MotionHash::SetMotionBase(int32_t nameHash, int32_t priority, float exitTime,
                               float faceExitTime, int32_t rePlayGroup, bool fallbackIdle) {
    // Building the defaults first matters: a later automatic Initialize would otherwise wipe this
    // row.
    EnsureTable()[nameHash] =
        MotionBase{priority, exitTime, faceExitTime, rePlayGroup, fallbackIdle};
}

MotionBase MotionHash::GetMotionBase(int32_t nameHash, const MotionMap* customMotionMap) {
    const MotionMap& shared = EnsureTable();
    if (customMotionMap != nullptr) {
        // A custom entry replaces the shared row as a whole; its fields are not merged.
        if (const auto it = customMotionMap->find(nameHash); it != customMotionMap->end()) {
            return it->second;
        }
    }
    if (const auto it = shared.find(nameHash); it != shared.end()) {
        return it->second;
    }
    engine::Log::Warning("MotionHash not contain motion: {}", HashToName(nameHash));
    // An unknown motion gets priority 0 and exit times 0, so it gives way at once.
    return MotionBase{};
}

int32_t MotionHash::Priority(int32_t nameHash, const MotionMap* customMotionMap) {
    return GetMotionBase(nameHash, customMotionMap).priority;
}

float MotionHash::ExitTime(int32_t nameHash, const MotionMap* customMotionMap) {
    return GetMotionBase(nameHash, customMotionMap).exitTime;
}

float MotionHash::FaceExitTime(int32_t nameHash, const MotionMap* customMotionMap) {
    return GetMotionBase(nameHash, customMotionMap).faceExitTime;
}

int32_t MotionHash::RePlayGroup(int32_t nameHash, const MotionMap* customMotionMap) {
    return GetMotionBase(nameHash, customMotionMap).rePlayGroup;
}

bool MotionHash::FallbackIdle(int32_t nameHash, const MotionMap* customMotionMap) {
    return GetMotionBase(nameHash, customMotionMap).fallbackIdle;
}

std::string MotionHash::HashToName(int32_t nameHash) {
    const std::pair<const char*, int32_t> names[] = {
        {"None", None},         {"Idle", Idle},
        {"Walk", Walk},         {"Run", Run},
        {"Jump", Jump},         {"Attacked", Attacked},
        {"Die", Die},           {"FloatUp", FloatUp},
        {"Floating", Floating}, {"FloatDown", FloatDown},
        {"FallDown", FallDown}, {"Falling", Falling},
        {"FallUp", FallUp},     {"CtrlIndexHash", CtrlIndexHash},
    };
    for (const auto& [name, value] : names) {
        if (value == nameHash) {
            return name;
        }
    }
    // Hashes outside the list give an empty string.
    return {};
}
