/*
 * Loads JSON texts into StartupManifest and reads them back through its static getters, then
 * builds a manifest by calls and sends it through text and back. Resource and define entries are
 * keyed by a name, a dollar sign and a version, and a last argument of true lets a lookup fall
 * back to broader keys. The fixture gives each test a client state of its own. A lookup that finds
 * nothing gives 0 or an empty text.
 */
#include <gmock/gmock.h>

#include "startup/release/StartupManifest.h"
#include "tests/support/ClientState.h"

namespace {

class StartupManifestTest : public ::testing::Test {
protected:
    // Puts four empty objects first, so a test writes only the members it cares about. A member
    // named again becomes a duplicate key, and the tests rely on the later one being read. The
    // argument must hold at least one member, or the text ends in a stray comma. A failed
    // assertion here leaves only Load, not the calling test.
    void Load(const std::string& members) {
        ASSERT_TRUE(StartupManifest::Deserialize(
            R"({"maintenance_dict": {}, "upgrade_dict": {}, "resource_dict": {}, "define_dict": {}, )" +
            members + "}"));
    }

    testsupport::ClientState m_state;
};

TEST_F(StartupManifestTest, DeserializeNeedsFourMemberObjectsInOrder) {
    const char* bad[] = {
        "not json",
        "[1, 2]",
        R"({"maintenance_dict": {}, "upgrade_dict": {}, "resource_dict": {}})",
        R"({"maintenance_dict": [], "upgrade_dict": {}, "resource_dict": {}, "define_dict": {}})",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(StartupManifest::Deserialize(text)) << text;
    }
    // The members before the mistyped one stay readable.
    EXPECT_FALSE(StartupManifest::Deserialize(
        R"({"maintenance_dict": {"0": 5}, "upgrade_dict": {}, "resource_dict": {"all$0": 7},
            "define_dict": []})"));
    // Still true after the failed load, so IsValid does not tell whether the last Deserialize
    // succeeded.
    EXPECT_TRUE(StartupManifest::IsValid());
    EXPECT_EQ(StartupManifest::GetMaintenance(0, false), 5u);
    // There is no entry for Android at 101, so the lookup ends at all$0 and gives 7. The mistyped
    // define_dict yields nothing, so the same lookup there gives an empty text.
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android", 101, true), 7);
    EXPECT_EQ(StartupManifest::GetDefine("Android", 101, true), "");
}

TEST_F(StartupManifestTest, NumbersAreReadThroughTheirTextForm) {
    Load(R"("extra": 1, "maintenance_dict": {"101": "  42 ", "102": true, "103": -5, "104": 1e3})");
    // Blanks around the digits are ignored, so 42 is read. The boolean, the negative number and
    // the one with an exponent come out as 0.
    EXPECT_EQ(StartupManifest::GetMaintenance(101, false), 42u);
    EXPECT_EQ(StartupManifest::GetMaintenance(102, false), 0u);
    EXPECT_EQ(StartupManifest::GetMaintenance(103, false), 0u);  // never a window until 2106
    EXPECT_EQ(StartupManifest::GetMaintenance(104, false), 0u);
}

TEST_F(StartupManifestTest, UpgradeMinVersionAndUrl) {
    Load(R"("upgrade_dict": {"A": {"minVer": "102", "url": "http://dl"}, "B": {"minVer": 101.5},
            "C": 3, "all": {"minVer": 999}})");
    // minVer may be text, so "102" gives 102, but 101.5 is not whole and gives 0. C is not an
    // object and D is missing, which also gives 0.
    EXPECT_EQ(StartupManifest::GetUpgradeMinVersion("A"), 102);
    EXPECT_EQ(StartupManifest::GetUpgradeUrl("A"), "http://dl");
    EXPECT_EQ(StartupManifest::GetUpgradeMinVersion("B"), 0);
    EXPECT_EQ(StartupManifest::GetUpgradeUrl("B"), "");
    EXPECT_EQ(StartupManifest::GetUpgradeMinVersion("C"), 0);
    EXPECT_EQ(StartupManifest::GetUpgradeMinVersion("D"), 0);  // no fall-back to "all"
}

TEST_F(StartupManifestTest, MaintenanceFallsBackToZeroOnlyForRealVersions) {
    Load(R"("maintenance_dict": {"0": 1000, "101": 0})");
    // An entry of 0 counts as no entry once fall-back is allowed, so the value under key "0" is
    // used.
    EXPECT_EQ(StartupManifest::GetMaintenance(101, true), 1000u);
    EXPECT_EQ(StartupManifest::GetMaintenance(101, false), 0u);
    EXPECT_EQ(StartupManifest::GetMaintenance(0, true), 1000u);
    // A negative version gets no fall-back, even when the caller asks for it.
    EXPECT_EQ(StartupManifest::GetMaintenance(-1, true), 0u);
}

TEST_F(StartupManifestTest, ResourceVersionChain) {
    Load(R"("resource_dict": {"all$0": 7})");
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android", 101, true), 7);
    EXPECT_EQ(StartupManifest::GetResourceVersion("iOS", 5, true), 7);
    EXPECT_EQ(StartupManifest::GetResourceVersion("iOS", 5, false), 0);
    Load(
        R"("resource_dict": {"all$0": 7, "Android_brask_qelm$0": 9, "Android_brask_qelm$101": 11})");
    // The exact key is tried first, then the name with version 0, then all$0. Version 100 has no
    // exact key and takes 9 from Android_brask_qelm$0, ahead of the 7 under all$0; version 101
    // finds its own 11.
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android_brask_qelm", 100, true), 9);
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android_brask_qelm", 101, true), 11);
    EXPECT_EQ(StartupManifest::GetResourceVersion("Other", 101, true), 7);
}

TEST_F(StartupManifestTest, EmptyDefineFallsBackLikeAMissingOne) {
    Load(R"("define_dict": {"all$0": "base", "Android_brask_qelm$101": "", "P$0": 5})");
    // The exact key exists but holds an empty text, so the search goes on to all$0.
    EXPECT_EQ(StartupManifest::GetDefine("Android_brask_qelm", 101, true), "base");
    EXPECT_EQ(StartupManifest::GetDefine("P", 0, true), "base");  // a number is no text
    EXPECT_EQ(StartupManifest::GetDefine("P", 0, false), "");
}

TEST_F(StartupManifestTest, ReadsOnAClearedManifestGiveNothing) {
    StartupManifest::Clear();
    EXPECT_FALSE(StartupManifest::IsValid());
    EXPECT_EQ(StartupManifest::GetMaintenance(101, true), 0u);
    EXPECT_EQ(StartupManifest::GetResourceVersion("A", 1, true), 0);
    EXPECT_EQ(StartupManifest::Serialize(), "");
    StartupManifest::AddMaintenance(101, 5);  // no map: nothing happens
    EXPECT_TRUE(StartupManifest::GetMaintenanceEnumerator().empty());
}

TEST_F(StartupManifestTest, BuildingOperationsRoundTrip) {
    // Has to come before the Add calls, which do nothing on a cleared manifest.
    StartupManifest::CreateEmpty();
    StartupManifest::AddMaintenance(101, 1767225600);
    StartupManifest::AddMaintenance(0, 1);
    StartupManifest::RemoveMaintenance(0);
    StartupManifest::AddUpgrade("Android", 102, "http://dl/a.apk");
    // Adding the same name again replaces both the minimum version and the URL, so 103 and b.apk
    // are read back below.
    StartupManifest::AddUpgrade("Android", 103, "http://dl/b.apk");
    StartupManifest::AddResource("Android", 101, 3);
    StartupManifest::AddDefine("Android", 101, "debug=1");
    StartupManifest::AddUpgrade("iOS", 1, "x");
    StartupManifest::RemoveUpgrade("iOS");
    const std::string text = StartupManifest::Serialize();
    // Cleared so that the values below can only come from the text, not from the calls above.
    StartupManifest::Clear();
    ASSERT_TRUE(StartupManifest::Deserialize(text));
    EXPECT_EQ(StartupManifest::GetMaintenance(101, true), 1767225600u);
    EXPECT_EQ(StartupManifest::GetUpgradeMinVersion("Android"), 103);
    EXPECT_EQ(StartupManifest::GetUpgradeUrl("Android"), "http://dl/b.apk");
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android", 101, true), 3);
    EXPECT_EQ(StartupManifest::GetResourceVersion("Other", 101, true), 0);
    EXPECT_EQ(StartupManifest::GetDefine("Android", 101, true), "debug=1");
    EXPECT_THAT(StartupManifest::GetMaintenanceEnumerator(), ::testing::ElementsAre("101"));
    // No call above names all$0, so building a manifest puts that key in by itself. Its value
    // counts as none, as the 0 for "Other" shows.
    EXPECT_THAT(StartupManifest::GetResourceEnumerator(),
                ::testing::ElementsAre("all$0", "Android$101"));
    EXPECT_THAT(StartupManifest::GetUpgradeEnumerator(), ::testing::ElementsAre("Android"));
    EXPECT_THAT(StartupManifest::GetDefineEnumerator(),
                ::testing::ElementsAre("all$0", "Android$101"));
}

}  // namespace
