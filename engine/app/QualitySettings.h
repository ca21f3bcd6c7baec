#pragma once

namespace engine {

/// The client's quality level: 0 (fastest) to 3 (best); 3 unless set. Main thread.
class QualitySettings {
public:
    static constexpr int kMaxLevel = 3;
    static int GetQualityLevel();
    /// Clamped to [0, kMaxLevel].
    static void SetQualityLevel(int level);
    /// Multisample antialiasing: 0 (off), 2, 4 or 8 samples a pixel; 0 unless set. The
    /// software renderer keeps it for whoever reads it.
    static int antiAliasing();
    /// Other counts are taken as the nearest of those below them (1 is off).
    static void SetAntiAliasing(int samples);
    /// The engine's own real-time shadows: 0 off, 1 hard only, 2 hard and soft; 2 unless
    /// set. Other values are clamped.
    static int shadows();
    static void SetShadows(int shadows);
};

}  // namespace engine
