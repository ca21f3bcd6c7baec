#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What the start-up sequence has done so far, for a console view, a summary or a tool.
/// Written by Main only; times are real seconds since start-up.
struct StartupStatus {
    struct Stage {
        std::string name;
        double startTime = 0.0;
    };
    struct Download {
        std::string name;
        int64_t bytes = 0;
        double seconds = 0.0;
    };

    /// Milestones in the order they were reached (docs/startup.md names them).
    std::vector<Stage> stages;
    /// Bundles written to the persistent folder by this run.
    std::vector<Download> downloads;

    // The download in flight.
    int downloadTotalCount = 0;
    int downloadDoneCount = 0;
    int64_t downloadTotalBytes = 0;
    int64_t downloadDoneBytes = 0;
    std::string currentFile;
    int64_t currentFileSize = 0;   ///< from the size file
    int64_t currentFileBytes = 0;  ///< received so far

    /// The code of the stop that ended the run; 0 while none.
    int stopCode = 0;
};
