#pragma once

namespace engine {

/// The client's quality level: 0 (fastest) to 3 (best); 3 unless set. Main thread.
class QualitySettings {
public:
    static constexpr int kMaxLevel = 3;
    static int GetQualityLevel();
    /// Clamped to [0, kMaxLevel].
    static void SetQualityLevel(int level);
};

}  // namespace engine
