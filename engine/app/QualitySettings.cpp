#include "engine/app/QualitySettings.h"

#include <algorithm>

#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct QualityState {
    int level = QualitySettings::kMaxLevel;
};

}  // namespace

int QualitySettings::GetQualityLevel() {
    return StateStore::Current().Get<QualityState>().level;
}

void QualitySettings::SetQualityLevel(int level) {
    StateStore::Current().Get<QualityState>().level = std::clamp(level, 0, kMaxLevel);
}

}  // namespace engine
