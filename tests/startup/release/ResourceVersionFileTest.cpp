/*
 * Checks how the five-line text of a resource version file is read into its fields and written
 * back, and which Result each malformed text gives. A last test covers path names, where Check
 * returns an empty string for an accepted name and otherwise a message that quotes the path and
 * says why.
 */
#include <gmock/gmock.h>

#include "startup/release/PersistentPath.h"
#include "startup/release/ResourceVersionFile.h"

namespace {

using Result = ResourceVersionFile::Result;

const std::string kHash = "0123456789abcdef0123456789abcdef";

TEST(ResourceVersionFile, ReadsTheFiveLines) {
    ResourceVersionFile file;
    ASSERT_EQ(ResourceVersionFile::Parse(kHash + "\n1\n1.0.3 patch\n4294967295\n0", &file),
              Result::Ok);
    EXPECT_EQ(file.manifestHash.ToString(), kHash);
    EXPECT_TRUE(file.downloadWhenNeed);
    EXPECT_EQ(file.patchVersion, "1.0.3 patch");
    EXPECT_EQ(file.manifestCrc, 4294967295u);
    EXPECT_EQ(file.sizeFileCrc, 0u);
    EXPECT_EQ(file.ToString(), kHash + "\n1\n1.0.3 patch\n4294967295\n0");

    // The same object is filled again, so the flag has to go from true back to false. An empty
    // third line is still a line and gives an empty patch version.
    ASSERT_EQ(ResourceVersionFile::Parse(kHash + "\n01\n\n1\n2", &file), Result::Ok);
    EXPECT_FALSE(file.downloadWhenNeed) << "only exactly \"1\" means on demand";
    EXPECT_EQ(file.patchVersion, "");
}

TEST(ResourceVersionFile, FaultsInLineOrder) {
    const std::string zeros(32, '0');
    // A newline after the fifth line starts a sixth, empty one, hence the first row. 4294967296 is
    // one more than 32 bits hold; that row has a bad last line too, but the earlier fault is the
    // one reported.
    const std::pair<std::string, Result> cases[] = {
        {kHash + "\n0\nv\n1\n2\n", Result::NotFiveLines},
        {kHash + "\n0\nv\n1", Result::NotFiveLines},
        {"", Result::NotFiveLines},
        {kHash + "\n0\nv\n1\n2\n3\n4", Result::NotFiveLines},
        {zeros + "\n0\nv\n1\n2", Result::BadManifestHash},
        {kHash + " \n0\nv\n1\n2", Result::BadManifestHash},
        {kHash + "\n0\nv\n-1\n2", Result::BadManifestCrc},
        {kHash + "\n0\nv\n4294967296\nx", Result::BadManifestCrc},
        {kHash + "\n0\nv\n+1\n2", Result::BadManifestCrc},
        {kHash + "\n0\nv\n1\n2\r", Result::BadSizeFileCrc},
        {kHash + "\n0\nv\n1\n", Result::BadSizeFileCrc},
    };
    for (const auto& [text, expected] : cases) {
        ResourceVersionFile file;
        // The marker shows that a failed parse leaves patchVersion alone, even when the fault lies
        // in a later line.
        file.patchVersion = "untouched";
        EXPECT_EQ(ResourceVersionFile::Parse(text, &file), expected) << text;
        EXPECT_EQ(file.patchVersion, "untouched");
    }
}

TEST(PersistentPath, AcceptsOnlyNamesUnderAssets) {
    EXPECT_EQ(PersistentPath::Check("assets/script/game/ui.unity3d"), "");
    EXPECT_EQ(PersistentPath::Check("assets/res_persistent_hash"), "");
    EXPECT_THAT(PersistentPath::Check("/assets/\x01"),
                testing::HasSubstr("\"/assets/\\x01\": it is absolute"));
}

}  // namespace
