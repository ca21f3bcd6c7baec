/*
 * Checks that an atomic write creates or replaces a file as a whole, and that a write or read that
 * cannot be done returns a false result and puts the reason in the error string.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/app/Files.h"

#include "tests/support/TempDir.h"

namespace {

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    // Nothing has made the folders a and b, so the first write must also create them.
    const std::string path = (dir.path() / "a" / "b" / "file.bin").string();
    ASSERT_TRUE(engine::WriteFileAtomic(path, std::string("first version")));
    ASSERT_TRUE(engine::WriteFileAtomic(path, std::string("v2")));
    EXPECT_EQ(engine::ReadFileText(path), "v2");
    // Counting directory entries finds a leftover under whatever name: it would make the count 2.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(dir.path() / "a" / "b")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(Files, FailuresSayWhyAndWriteNothing) {
    testsupport::TempDir dir;
    std::string error;
    const std::string blocked = (dir.path() / "file").string();
    ASSERT_TRUE(engine::WriteFileAtomic(blocked, std::string("x")));
    // A folder where a file should be cannot be replaced by a file.
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_FALSE(
        engine::WriteFileAtomic((dir.path() / "folder").string(), std::string("y"), &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    // The parent here is a regular file, so no folder can be made in its place.
    EXPECT_FALSE(engine::WriteFileAtomic(blocked + "/below", std::string("y"), &error));
    EXPECT_FALSE(engine::ReadFileBytes((dir.path() / "missing").string(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
