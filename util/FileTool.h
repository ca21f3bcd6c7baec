#pragma once

#include <string_view>

/// File and folder checks on paths of the device's file system.
class FileTool {
public:
    FileTool() = delete;

    /// True when something other than a folder exists at filePath (symbolic links
    /// followed). A path that cannot be examined is logged as a warning and answers false.
    static bool IsFile(std::string_view filePath);
    /// True when a folder exists at filePath (symbolic links followed).
    static bool IsFolder(std::string_view filePath);
    /// Creates, with all missing parents, the folder filePath (folderEnding true) or the
    /// folder that would hold the file filePath (folderEnding false). A path without a
    /// folder part names the current folder, which exists. A file-system error is logged
    /// as an error; true when the folder exists afterwards.
    static bool CheckFolder(std::string_view filePath, bool folderEnding);
};
