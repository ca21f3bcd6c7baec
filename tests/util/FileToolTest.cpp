/*
 * Exercises the file and folder checks of FileTool, and the CheckFolder of both FileTool and
 * Utility, on real paths inside a temporary directory. The fixture builds absolute paths below
 * that directory, and a LogCapture records what is logged while it exists. Together the tests
 * separate plain absence, which stays silent, from a failure to create a folder, which returns
 * false and logs an error.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "util/FileTool.h"
#include "util/Utility.h"

namespace fs = std::filesystem;
using engine::LogType;
using testsupport::LogCapture;

namespace {

class FileToolTest : public ::testing::Test {
protected:
    std::string At(const std::string& relative) const { return (m_dir.path() / relative).string(); }

    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The parent folder must already exist, as the stream creates only the file.
    void WriteFile(const std::string& relative) const { std::ofstream(At(relative)) << "x"; }

    bool LoggedErrorStartingWith(const LogCapture& capture, const std::string& prefix) const {
        for (const auto& line : capture.lines()) {
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test.
            if (line.type == LogType::Error && line.message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    testsupport::TempDir m_dir;
};

}  // namespace

// Links are judged by their target, so a dangling one is neither file nor folder. A path that goes
// through a regular file, "file.txt/inside", also counts as absent.
TEST_F(FileToolTest, TellsFilesFromFolders) {
    WriteFile("file.txt");
    fs::create_directory(At("folder"));
    fs::create_symlink(At("file.txt"), At("link-to-file"));
    fs::create_directory_symlink(At("folder"), At("link-to-folder"));
    fs::create_symlink(At("gone"), At("dangling"));
    struct Case {
        std::string path;
        bool isFile;
        bool isFolder;
    };
    const std::vector<Case> cases = {
        {At("file.txt"), true, false},
        {At("folder"), false, true},
        {At("folder/"), false, true},
        {At("link-to-file"), true, false},
        {At("link-to-folder"), false, true},
        {At("dangling"), false, false},
        {At("missing"), false, false},
        {At("file.txt/inside"), false, false},
        {"", false, false},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        EXPECT_EQ(FileTool::IsFile(c.path), c.isFile) << c.path;
        EXPECT_EQ(FileTool::IsFolder(c.path), c.isFolder) << c.path;
    }
    EXPECT_TRUE(capture.lines().empty()) << "absence is not an error";
}

// With false the path names a file and only the folders above it are made; with true the path
// itself becomes a folder.
TEST_F(FileToolTest, CheckFolderCreatesTheFileFolderOrTheFolderItself) {
    EXPECT_TRUE(FileTool::CheckFolder(At("a/b/c.txt"), false));
    EXPECT_TRUE(fs::is_directory(At("a/b")));
    EXPECT_FALSE(fs::exists(At("a/b/c.txt")));

    EXPECT_TRUE(FileTool::CheckFolder(At("x/y/z"), true));
    EXPECT_TRUE(fs::is_directory(At("x/y/z")));
    EXPECT_TRUE(FileTool::CheckFolder(At("x/y/z"), true));  // already there

    EXPECT_TRUE(FileTool::CheckFolder(At("t/u/"), false));  // a trailing separator names a folder
    EXPECT_TRUE(fs::is_directory(At("t/u")));

    EXPECT_TRUE(Utility::CheckFolder(At("p/q/r.txt"), false));
    EXPECT_TRUE(fs::is_directory(At("p/q")));
    EXPECT_FALSE(fs::exists(At("p/q/r.txt")));
    EXPECT_TRUE(Utility::CheckFolder(At("p/s"), true));
    EXPECT_TRUE(fs::is_directory(At("p/s")));
}

TEST_F(FileToolTest, CheckFolderOfABareFileNameNeedsNothing) {
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // between are EXPECT, which lets that line run even when one fails.
    fs::current_path(m_dir.path());
    EXPECT_TRUE(FileTool::CheckFolder("c.txt", false));
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
    fs::current_path(before);
}

// A regular file stands where a folder is needed, so creation has to fail.
TEST_F(FileToolTest, CheckFolderLogsFileSystemErrors) {
    WriteFile("file.txt");
    LogCapture capture;
    EXPECT_FALSE(FileTool::CheckFolder(At("file.txt/sub/c.txt"), false));
    EXPECT_TRUE(
        LoggedErrorStartingWith(capture, "CheckFolder could not create " + At("file.txt/sub")));
    // The first message also starts with the prefix checked below, because "file.txt/sub" begins
    // with "file.txt". Without clearing, the second check could pass on the old line.
    capture.Clear();
    EXPECT_FALSE(Utility::CheckFolder(At("file.txt"), true));
    EXPECT_TRUE(LoggedErrorStartingWith(capture, "CheckFolder could not create " + At("file.txt")));
    EXPECT_TRUE(fs::is_regular_file(At("file.txt")));
}
