/*
 * Keeps the quality options in the current StateStore, so code running under another store sees
 * its own values. The setters bring input into the permitted range before storing it, which lets
 * the getters return the stored value unchecked.
 */
#include "engine/app/QualitySettings.h"

#include <algorithm>

#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct QualityState {
    int level = QualitySettings::kMaxLevel;
    int antiAliasing = 0;
    int shadows = 2;
};

}  // namespace

int QualitySettings::GetQualityLevel() {
    return StateStore::Current().Get<QualityState>().level;
}

void QualitySettings::SetQualityLevel(int level) {
    StateStore::Current().Get<QualityState>().level = std::clamp(level, 0, kMaxLevel);
}

int QualitySettings::antiAliasing() {
    return StateStore::Current().Get<QualityState>().antiAliasing;
}

void QualitySettings::SetAntiAliasing(int samples) {
    // Rounds down to a supported count, testing the largest first: 6 fails the test for 8 and
    // becomes 4, while 1 and negative counts become 0.
    StateStore::Current().Get<QualityState>().antiAliasing = samples >= 8   ? 8
                                                             : samples >= 4 ? 4
                                                             : samples >= 2 ? 2
                                                                            : 0;
}

int QualitySettings::shadows() {
    return StateStore::Current().Get<QualityState>().shadows;
}

void QualitySettings::SetShadows(int shadows) {
    StateStore::Current().Get<QualityState>().shadows = std::clamp(shadows, 0, 2);
}

}  // namespace engine
