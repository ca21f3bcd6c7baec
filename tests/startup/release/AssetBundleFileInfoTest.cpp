/*
 * Tests the records that decide which asset bundles a client must download. Hash files, a size
 * file and a manifest feed one static set of records; a checkout then compares the local,
 * persistent and remote hash of each bundle. Because the records and the last error are static,
 * and the first error blocks later parsing, cases that expect an error start from FreshRecords.
 * The remaining tests cover writing, reading and deleting in the persistent folder, which the
 * fixture points at a temporary directory, and the names allowed there.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"

#include "startup/release/AssetBundleFileInfo.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Hash128;
using testsupport::LogCapture;

const Hash128 kA = Hash128::Parse("0123456789abcdef0123456789abcdef");
const Hash128 kB = Hash128::Parse("fedcba9876543210fedcba9876543210");
const Hash128 kC = Hash128::Parse("00000000000000000000000000000c0c");

class AssetBundleFileInfoTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so m_dir already has a path to give to the
    // settings.
    AssetBundleFileInfoTest() { FreshRecords(); }

    /// A new client, whose persistent folder is the test's: no records, no last error.
    void FreshRecords() {
        // The old state is gone before the new one is made. The files in m_dir are not touched, so
        // a test can clear the error and keep what it placed on disk.
        m_state.reset();
        m_state.emplace();
        // The settings are read back and changed in one field, which leaves the others as the new
        // state set them.
        engine::ApplicationSettings settings = engine::Application::settings();
        settings.persistentDataPath = m_dir.path().string();
        engine::Application::SetSettings(settings);
    }

    // Packs the text as the one asset the size parser looks for, in a bundle held in memory. The
    // name res_sizecfg matters, since an error about a bundle without that asset is expected to
    // contain it.
    static std::unique_ptr<engine::AssetBundle> SizeBundle(const std::string& text) {
        engine::BundleWriter writer;
        // EXPECT, because ASSERT returns without a value and so cannot stand in a function that
        // returns one.
        EXPECT_TRUE(
            writer.AddText(AssetBundleFileInfo::kSizeFileAsset, engine::AssetType::Text, text));
        return engine::AssetBundle::LoadFromMemory(writer.Finish(), "res_sizecfg");
    }

    // Builds a manifest from name and hash pairs, in the order given, with the third field of each
    // entry left empty.
    static std::shared_ptr<engine::BundleManifest> Manifest(
        std::vector<std::pair<std::string, Hash128>> bundles) {
        std::vector<engine::BundleManifestEntry> entries;
        for (auto& [name, hash] : bundles) {
            entries.push_back({name, hash, {}});
        }
        return std::make_shared<engine::BundleManifest>("Android", std::move(entries),
                                                        std::vector<std::string>{});
    }

    std::filesystem::path Persistent(const std::string& relative) const {
        return m_dir.path() / relative;
    }

    /// Parses the three files and checks out against a manifest of these bundles.
    static AssetBundleFileInfo::FileInfoList CheckOut(
        const std::string& local, const std::string& persistent, const std::string& sizes,
        std::vector<std::pair<std::string, Hash128>> manifest) {
        AssetBundleFileInfo::ParseLocalHashFile(local);
        AssetBundleFileInfo::ParsePersistentHashFile(persistent);
        AssetBundleFileInfo::ParseSizeFile(SizeBundle(sizes).get());
        // The temporary manifest lives until the call returns, so a raw pointer is enough. The
        // list comes back by value and its pointers lead to the static records, which a later
        // FreshRecords would replace.
        return AssetBundleFileInfo::CheckoutUndownloadFiles(Manifest(std::move(manifest)).get());
    }

    /// A file in the persistent folder whose header names that version: all a checkout
    /// reads of a stored bundle.
    void PlaceHeader(const std::string& name, const Hash128& hash) const {
        using engine::BundleFormat;
        std::vector<uint8_t> header(BundleFormat::kHeaderSize);
        std::copy(BundleFormat::kSignature.begin(), BundleFormat::kSignature.end(), header.begin());
        // The size field must equal the real length of the file, here just the header, or the copy
        // would look cut short and not count as stored.
        BundleFormat::WriteU64(header.data() + BundleFormat::kFileSizeOffset, header.size());
        BundleFormat::WriteHash(header.data() + BundleFormat::kContentHashOffset, hash);
        // ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(engine::WriteFileAtomic(Persistent(name).string(), header));
    }

    std::optional<testsupport::ClientState> m_state;
    LogCapture m_log;
    testsupport::TempDir m_dir;
};

TEST_F(AssetBundleFileInfoTest, HashFilesSetTheirHashInOrderOfFirstMention) {
    // The blank line in the middle must be skipped, and the persistent text below ends without a
    // line break, so both forms are covered.
    AssetBundleFileInfo::ParseLocalHashFile("assets/b.unity3d," + kA.ToString() +
                                            "\n\nassets/a.unity3d," + kB.ToString() + "\n");
    AssetBundleFileInfo::ParsePersistentHashFile("assets/c.unity3d," + kC.ToString() +
                                                 "\nassets/b.unity3d," + kB.ToString());
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    // b.unity3d is in both files but is listed once, at the place where the local file first named
    // it.
    EXPECT_THAT(AssetBundleFileInfo::names(),
                testing::ElementsAre("assets/b.unity3d", "assets/a.unity3d", "assets/c.unity3d"));
    const AssetBundleFileInfo* b = AssetBundleFileInfo::GetFileInfo("assets/b.unity3d");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->local, kA);
    EXPECT_EQ(b->persistent, kB);
    // Only a checkout against a manifest sets the remote hash, and none has run here.
    EXPECT_FALSE(b->remote.isValid());
    // Upper-case digits are a hash too.
    AssetBundleFileInfo::ParseLocalHashFile("assets/d.unity3d,ABCDEF0123456789ABCDEF0123456789");
    // The text form is lower case whatever the case of the input.
    EXPECT_EQ(AssetBundleFileInfo::GetFileInfo("assets/d.unity3d")->local.ToString(),
              "abcdef0123456789abcdef0123456789");
}

// Each case puts one bad line between two good ones and checks the exact message, then shows that
// the error blocks both kinds of later parsing.
TEST_F(AssetBundleFileInfoTest, MalformedHashLinesSetTheFirstErrorAndStopEveryLaterParse) {
    struct Case {
        bool persistent;
        std::string line;
        std::string error;
    };
    // 32 zeros have the right length and digits, yet are expected to fail as a parse error: the
    // all-zero hash is the invalid one, so it cannot stand for a version.
    const std::string zeros(32, '0');
    // A line needs exactly two fields, so one field or three is a split error. A carriage return
    // is not trimmed: it stays part of the hash text, which then fails to parse, and it shows up
    // in the message.
    const Case cases[] = {
        {false, "assets/a,b," + kA.ToString(),
         "Invalid local hash file: split error, line text=assets/a,b," + kA.ToString()},
        {false, "assets/a", "Invalid local hash file: split error, line text=assets/a"},
        {false, "assets/a," + zeros,
         "Invalid local hash file: parse error, line text=assets/a," + zeros},
        {true, "assets/a,xyz", "Invalid persistent hash file: parse error, line text=assets/a,xyz"},
        {true, "assets/a," + kA.ToString() + "\r",
         "Invalid persistent hash file: parse error, line text=assets/a," + kA.ToString() + "\r"},
        {true, "a,b,c", "Invalid persistent hash file: split error, line text=a,b,c"},
    };
    for (const Case& c : cases) {
        FreshRecords();
        // The capture outlives the records, so without this a message from an earlier case could
        // satisfy the check below.
        m_log.Clear();
        const std::string text = "assets/ok.unity3d," + kB.ToString() + "\n" + c.line +
                                 "\nassets/after.unity3d," + kB.ToString();
        c.persistent ? AssetBundleFileInfo::ParsePersistentHashFile(text)
                     : AssetBundleFileInfo::ParseLocalHashFile(text);
        ASSERT_TRUE(AssetBundleFileInfo::GetLastError()) << c.line;
        EXPECT_EQ(*AssetBundleFileInfo::GetLastError(), c.error);
        EXPECT_TRUE(m_log.Contains(engine::LogType::Error, c.error));
        // Lines before the fault count; nothing after it is read.
        EXPECT_THAT(AssetBundleFileInfo::names(), testing::ElementsAre("assets/ok.unity3d"));

        AssetBundleFileInfo::ParseLocalHashFile("assets/later.unity3d," + kA.ToString());
        AssetBundleFileInfo::ParseSizeFile(SizeBundle("assets/later.unity3d,5").get());
        // Still only assets/ok.unity3d: neither the hash parse nor the size parse added
        // assets/later.unity3d.
        EXPECT_EQ(AssetBundleFileInfo::names().size(), 1u);
        EXPECT_EQ(*AssetBundleFileInfo::GetLastError(), c.error) << "the first error is kept";
    }
}

TEST_F(AssetBundleFileInfoTest, SizeFileSetsSizesAndUnloadsItsBundleWithItsObjects) {
    // Covers the edges of what is accepted: a plain number, a leading plus sign with zero, and the
    // largest signed 64-bit value.
    auto bundle = SizeBundle(
        "assets/a.unity3d,100\nassets/b.unity3d,+0\nassets/c.unity3d,9223372036854775807\n");
    ASSERT_TRUE(bundle);
    // Loaded before the parse so that the test holds an object of the bundle while the bundle is
    // unloaded.
    auto asset = bundle->LoadAsset<engine::TextAsset>(AssetBundleFileInfo::kSizeFileAsset,
                                                      engine::AssetType::Text);
    ASSERT_TRUE(asset);
    AssetBundleFileInfo::ParseSizeFile(bundle.get());
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    EXPECT_TRUE(bundle->isUnloaded());
    // The unload reaches objects that are still held: the pointer stays usable for this query, but
    // the asset is retired.
    EXPECT_TRUE(asset->isRetired());
    EXPECT_EQ(AssetBundleFileInfo::GetFileInfo("assets/a.unity3d")->size, 100);
    EXPECT_EQ(AssetBundleFileInfo::GetFileInfo("assets/b.unity3d")->size, 0);
    EXPECT_EQ(AssetBundleFileInfo::GetFileInfo("assets/c.unity3d")->size, INT64_MAX);
}

// The sum saturates. 3 + 4 gives 7, while two sizes of INT64_MAX stay at INT64_MAX where a plain
// signed addition would overflow.
TEST_F(AssetBundleFileInfoTest, TotalSizeHoldsAtTheLargestValueInsteadOfWrapping) {
    AssetBundleFileInfo a;
    AssetBundleFileInfo b;
    a.size = 3;
    b.size = 4;
    EXPECT_EQ(AssetBundleFileInfo::TotalSize({{"a", &a}, {"b", &b}}), 7);
    a.size = INT64_MAX;
    b.size = INT64_MAX;
    // The same record may appear under two names; the list is summed entry by entry.
    EXPECT_EQ(AssetBundleFileInfo::TotalSize({{"a", &a}, {"b", &b}, {"c", &b}}), INT64_MAX);
    EXPECT_EQ(AssetBundleFileInfo::TotalSize({}), 0);
}

// Size errors carry no line text, unlike those of the hash files, so each case prints its own
// input when it fails.
TEST_F(AssetBundleFileInfoTest, SizeFileFaults) {
    struct Case {
        std::string text;
        std::string error;
    };
    // 9223372036854775808 is one more than INT64_MAX and must be refused, not clamped. A minus
    // sign is refused even before zero, and only one sign may come first, so +-1 fails too.
    const Case cases[] = {
        {"assets/a.unity3d,1,2", "Invalid size file: split error"},
        {"assets/a.unity3d", "Invalid size file: split error"},
        {"assets/a.unity3d,12x", "Invalid size file: parse error"},
        {"assets/a.unity3d,", "Invalid size file: parse error"},
        {"assets/a.unity3d,9223372036854775808", "Invalid size file: parse error"},
        {"assets/a.unity3d,-10", "Invalid size file: parse error"},
        {"assets/a.unity3d,-0", "Invalid size file: parse error"},
        {"assets/a.unity3d,+-1", "Invalid size file: parse error"},
    };
    for (const Case& c : cases) {
        FreshRecords();
        AssetBundleFileInfo::ParseSizeFile(SizeBundle(c.text).get());
        ASSERT_TRUE(AssetBundleFileInfo::GetLastError()) << c.text;
        EXPECT_EQ(*AssetBundleFileInfo::GetLastError(), c.error) << c.text;
    }

    FreshRecords();
    engine::BundleWriter writer;
    // The text is well formed but stored under another asset name, so the failure comes from the
    // lookup and not from the parsing.
    ASSERT_TRUE(writer.AddText("other", engine::AssetType::Text, "assets/a.unity3d,1"));
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "res_sizecfg");
    AssetBundleFileInfo::ParseSizeFile(bundle.get());
    ASSERT_TRUE(AssetBundleFileInfo::GetLastError());
    EXPECT_THAT(*AssetBundleFileInfo::GetLastError(), testing::HasSubstr("res_sizecfg"));
    // The bundle is unloaded on the failing path too.
    EXPECT_TRUE(bundle->isUnloaded());
}

// A bundle needs no download when either its persistent or its local hash equals the remote one.
// All cases are checked out together, so the lists are tested for order as well as content.
TEST_F(AssetBundleFileInfoTest, CheckoutDecidesWhatToDownload) {
    // name, local, persistent, remote, downloaded?
    struct Case {
        const char* name;
        Hash128 local;
        Hash128 persistent;
        Hash128 remote;
        bool download;
    };
    // kA is the remote version throughout. In builtin_current the persistent copy is old (kB) but
    // the local hash is kA, so nothing is fetched; in both_old neither kB nor kC matches, so it
    // is.
    const Case cases[] = {
        {"assets/persistent_current.unity3d", kB, kA, kA, false},
        {"assets/builtin_current.unity3d", kA, kB, kA, false},
        {"assets/both_old.unity3d", kB, kC, kA, true},
        {"assets/nothing_stored.unity3d", {}, {}, kA, true},
        {"assets/only_builtin_old.unity3d", kB, {}, kA, true},
        {"assets/only_persistent_current.unity3d", {}, kA, kA, false},
    };
    std::string local;
    std::string persistent;
    std::string sizes;
    std::vector<std::pair<std::string, Hash128>> manifest;
    for (const Case& c : cases) {
        // An empty hash means the bundle is not listed in that file at all; writing it out would
        // give a zero hash, which is a parse error.
        if (c.local.isValid())
            local += std::string(c.name) + "," + c.local.ToString() + "\n";
        if (c.persistent.isValid()) {
            persistent += std::string(c.name) + "," + c.persistent.ToString() + "\n";
            // The stored header agrees with the listed hash, so the result depends on comparing
            // versions and not on a rejected copy.
            PlaceHeader(c.name, c.persistent);
        }
        sizes += std::string(c.name) + ",10\n";
        manifest.emplace_back(c.name, c.remote);
    }
    const auto undownloaded = CheckOut(local, persistent, sizes, manifest);
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());

    std::vector<std::string> names;
    for (const auto& [name, info] : undownloaded) {
        names.push_back(name);
        // The list hands out the records themselves, not copies.
        EXPECT_EQ(info, AssetBundleFileInfo::GetFileInfo(name));
    }
    // The order matches the manifest, not first mention: the local file names only_builtin_old,
    // while nothing_stored first turns up in the size file.
    EXPECT_THAT(names,
                testing::ElementsAre("assets/both_old.unity3d", "assets/nothing_stored.unity3d",
                                     "assets/only_builtin_old.unity3d"));
    for (const Case& c : cases) {
        EXPECT_EQ(AssetBundleFileInfo::GetFileInfo(c.name)->remote, c.remote) << c.name;
        EXPECT_EQ(AssetBundleFileInfo::IsNeedDownload(c.name), c.download) << c.name;
    }
    // Only a bundle whose local copy is current and whose persistent copy is not needs unpacking.
    // only_persistent_current is already in place, and the old ones are downloaded instead.
    const auto unzip = AssetBundleFileInfo::CheckoutUnzipFiles();
    ASSERT_EQ(unzip.size(), 1u);
    EXPECT_EQ(unzip[0].first, "assets/builtin_current.unity3d");
}

// A bundle in the manifest without a size is an error for the whole checkout. assets/a.unity3d has
// a size and no stored copy, yet it is not returned either.
TEST_F(AssetBundleFileInfoTest, CheckoutStopsAtABundleTheSizeFileMissed) {
    AssetBundleFileInfo::ParseSizeFile(SizeBundle("assets/a.unity3d,1").get());
    const auto result = AssetBundleFileInfo::CheckoutUndownloadFiles(
        Manifest({{"assets/a.unity3d", kA}, {"assets/missing.unity3d", kB}}).get());
    EXPECT_TRUE(result.empty());
    ASSERT_TRUE(AssetBundleFileInfo::GetLastError());
    EXPECT_EQ(*AssetBundleFileInfo::GetLastError(),
              "Internal error, res_sizecfg is not match manifest: assets/missing.unity3d");
}

TEST_F(AssetBundleFileInfoTest, UnknownNamesAreLoggedAndNeedNoDownload) {
    EXPECT_EQ(AssetBundleFileInfo::GetFileInfo("assets/x.unity3d"), nullptr);
    EXPECT_FALSE(AssetBundleFileInfo::IsNeedDownload("assets/x.unity3d"));
    // One error from each of the two calls above.
    EXPECT_EQ(m_log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Error, "Invalid asset bundle name: assets/x.unity3d"));
    // An unknown name is logged only. It does not become the last error, so it would not block
    // later parsing.
    EXPECT_FALSE(AssetBundleFileInfo::GetLastError());
}

// Writes the persistent hashes and reads them back. builtin_only has a local hash and a size but
// no persistent hash, so it must not appear in the file.
TEST_F(AssetBundleFileInfoTest, PersistentHashFileRoundTripsOnlyValidHashes) {
    AssetBundleFileInfo::ParseLocalHashFile("assets/builtin_only.unity3d," + kA.ToString());
    AssetBundleFileInfo::ParsePersistentHashFile("assets/z.unity3d," + kB.ToString() +
                                                 "\nassets/a.unity3d," + kC.ToString());
    AssetBundleFileInfo::GetFileInfo("assets/builtin_only.unity3d")->size = 3;
    AssetBundleFileInfo::WritePersistentHashFile("assets/res_persistent_hash");
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());

    const auto text = AssetBundleFileInfo::ReadPersistentHashFile("assets/res_persistent_hash");
    ASSERT_TRUE(text);
    // z comes before a: lines keep the order of first mention and are not sorted, and the last one
    // ends with a line break too.
    EXPECT_EQ(*text,
              "assets/z.unity3d," + kB.ToString() + "\nassets/a.unity3d," + kC.ToString() + "\n");
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(Persistent("assets"))) {
        ++files;
    }
    // The one entry is the hash file itself, in a folder that the write had to create.
    EXPECT_EQ(files, 1u);

    // The result tells whether something was removed, so the second call returns false. A missing
    // file is not an error for either the delete or the read, as the last check confirms.
    EXPECT_TRUE(AssetBundleFileInfo::DeletePersistentFile("assets/res_persistent_hash"));
    EXPECT_FALSE(AssetBundleFileInfo::DeletePersistentFile("assets/res_persistent_hash"));
    EXPECT_FALSE(AssetBundleFileInfo::ReadPersistentHashFile("assets/res_persistent_hash"));
    EXPECT_FALSE(AssetBundleFileInfo::GetLastError());
}

TEST_F(AssetBundleFileInfoTest, BundlesAreWrittenIntoNewFoldersAndReplaced) {
    const std::vector<uint8_t> first = {1, 2, 3};
    // Shorter than the first content on purpose: writing over the old bytes in place would leave
    // 9, 2, 3, while a replaced file holds just 9.
    const std::vector<uint8_t> second = {9};
    ASSERT_TRUE(
        AssetBundleFileInfo::WriteBytesToPersistent("assets/script/game/ui.unity3d", first));
    ASSERT_TRUE(
        AssetBundleFileInfo::WriteBytesToPersistent("assets/script/game/ui.unity3d", second));
    EXPECT_EQ(engine::ReadFileBytes(Persistent("assets/script/game/ui.unity3d").string()), second);
    EXPECT_FALSE(AssetBundleFileInfo::GetLastError());
}

TEST_F(AssetBundleFileInfoTest, NamesThatWouldLeaveThePersistentFolderAreRefused) {
    // Covers an absolute path, a climb with "..", a backslash, a zero byte, a missing prefix, a
    // prefix without a file name, a prefix in the wrong case and an empty name. The explicit
    // length 18 (8 + 1 + 9) keeps the text after the zero byte, where a plain literal would stop.
    const std::string names[] = {
        "/etc/passwd",         "assets/../../x.unity3d",
        "assets/a\\b.unity3d", std::string("assets/a\0b.unity3d", 18),
        "script/a.unity3d",    "assets/",
        "Assets/a.unity3d",    "",
    };
    const std::vector<uint8_t> bytes = {1};
    for (const std::string& name : names) {
        // The first error is kept, so without new records the checks would see the message for the
        // previous name.
        FreshRecords();
        EXPECT_FALSE(AssetBundleFileInfo::WriteBytesToPersistent(name, bytes)) << name;
        ASSERT_TRUE(AssetBundleFileInfo::GetLastError()) << name;
        EXPECT_THAT(*AssetBundleFileInfo::GetLastError(),
                    testing::StartsWith("Refused persistent path"));
        // Reading and deleting must turn down the same names as writing.
        EXPECT_FALSE(AssetBundleFileInfo::DeletePersistentFile(name));
        EXPECT_FALSE(AssetBundleFileInfo::ReadPersistentHashFile(name));
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path())) << "nothing was written";
    // assets/../../x.unity3d goes up from assets to the persistent folder and once more to its
    // parent, so this is where the file would have landed.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path().parent_path() / "x.unity3d"));
}

TEST_F(AssetBundleFileInfoTest, AWriteThatFailsSetsTheError) {
    // A file where the folder must go.
    std::ofstream(Persistent("assets")) << "x";
    EXPECT_FALSE(
        AssetBundleFileInfo::WriteBytesToPersistent("assets/a.unity3d", std::vector<uint8_t>{1}));
    EXPECT_TRUE(AssetBundleFileInfo::GetLastError());
    // Clears the error but leaves the blocking file in place, so the hash file write meets the
    // same obstacle.
    FreshRecords();
    // Gives the hash file a line to write.
    AssetBundleFileInfo::ParsePersistentHashFile("assets/a.unity3d," + kA.ToString());
    AssetBundleFileInfo::WritePersistentHashFile("assets/res_persistent_hash");
    EXPECT_TRUE(AssetBundleFileInfo::GetLastError());
}

// The check looks at the first 8 bytes only: the bare signature passes, while 7 bytes or none are
// too few.
TEST_F(AssetBundleFileInfoTest, HeaderCheck) {
    engine::BundleWriter writer;
    const std::vector<uint8_t> bundle = writer.Finish();
    EXPECT_TRUE(AssetBundleFileInfo::CheckAssetBundleHeader(bundle));
    const std::vector<uint8_t> signature(bundle.begin(), bundle.begin() + 8);
    EXPECT_TRUE(AssetBundleFileInfo::CheckAssetBundleHeader(signature));
    EXPECT_FALSE(
        AssetBundleFileInfo::CheckAssetBundleHeader(std::span<const uint8_t>(signature.data(), 7)));
    EXPECT_FALSE(AssetBundleFileInfo::CheckAssetBundleHeader({}));
    for (size_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> altered = signature;
        // Flips one bit in one byte at a time, so a comparison that skipped any of the eight
        // positions would be caught.
        altered[i] ^= 0x20;
        EXPECT_FALSE(AssetBundleFileInfo::CheckAssetBundleHeader(altered)) << i;
    }
}

TEST_F(AssetBundleFileInfoTest, APersistentCopyCountsAsCurrentOnlyWhenItsHeaderSaysSo) {
    // Different text gives bundles with different content hashes, which is what sets version one
    // apart from version two.
    const auto bundleOf = [](const std::string& text) {
        engine::BundleWriter writer;
        EXPECT_TRUE(writer.AddText("a.txt", engine::AssetType::Text, text));
        return writer.Finish();
    };
    const std::vector<uint8_t> one = bundleOf("one");
    const std::vector<uint8_t> two = bundleOf("two");
    // The hash is taken from a loaded bundle, so it is the one the writer put in.
    const Hash128 hashOne = engine::AssetBundle::LoadFromMemory(one, "one")->contentHash();
    // What lies at the bundle's place in the persistent folder, all listed as version one.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> place;
        bool current;
    };
    // cut_short and only_a_header still name version one in their header, so only the length can
    // give them away. other_version is complete but names another version. The last two have no
    // readable file: nothing at the path, or a folder.
    const Case cases[] = {
        {"assets/intact.unity3d",
         [&](const std::filesystem::path& p) { engine::WriteFileAtomic(p.string(), one); }, true},
        {"assets/other_version.unity3d",
         [&](const std::filesystem::path& p) { engine::WriteFileAtomic(p.string(), two); }, false},
        {"assets/cut_short.unity3d",
         [&](const std::filesystem::path& p) {
             engine::WriteFileAtomic(p.string(), std::span(one.data(), one.size() - 1));
         },
         false},
        {"assets/only_a_header.unity3d",
         [&](const std::filesystem::path& p) {
             engine::WriteFileAtomic(p.string(), std::span(one.data(), 40));
         },
         false},
        {"assets/missing.unity3d", [](const std::filesystem::path&) {}, false},
        {"assets/a_folder.unity3d",
         [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, false},
    };
    std::string persistent;
    std::string sizes;
    std::vector<std::pair<std::string, Hash128>> manifest;
    // Made up front so that the cases can write straight into it, and so that missing lacks only
    // the file.
    std::filesystem::create_directories(Persistent("assets"));
    for (const Case& c : cases) {
        c.place(Persistent(c.name));
        persistent += std::string(c.name) + "," + hashOne.ToString() + "\n";
        sizes += std::string(c.name) + ",1\n";
        manifest.emplace_back(c.name, hashOne);
    }
    // The local text is empty, so no built-in copy can make up for a rejected persistent one.
    const auto undownloaded = CheckOut("", persistent, sizes, manifest);
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    std::vector<std::string> names;
    for (const auto& entry : undownloaded) {
        names.push_back(entry.first);
    }
    for (const Case& c : cases) {
        // Counts the name instead of just looking for it, so a bundle listed twice would fail as
        // well.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.current ? 0 : 1) << c.name;
        EXPECT_EQ(AssetBundleFileInfo::IsNeedDownload(c.name), !c.current) << c.name;
        // A rejected copy loses its persistent hash in the record, so a hash file written
        // afterwards would not list it again.
        EXPECT_EQ(AssetBundleFileInfo::GetFileInfo(c.name)->persistent.isValid(), c.current);
    }
    const Hash128 hashTwo = engine::AssetBundle::LoadFromMemory(two, "two")->contentHash();
    // The warning gives both the version expected and the one found, here that of bundle two.
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "cached bundle assets/other_version.unity3d is not version " +
                                   hashOne.ToString() + " (its header names version " +
                                   hashTwo.ToString() + "): it counts as not downloaded"));
}

TEST_F(AssetBundleFileInfoTest, TheHashFileKeepsOnlyTheBundlesTheManifestNames) {
    engine::BundleWriter writer;
    const std::vector<uint8_t> bytes = writer.Finish();
    const Hash128 hash = engine::AssetBundle::LoadFromMemory(bytes, "kept")->contentHash();
    // A real bundle is stored under the name, because the checkout drops the hash of a copy whose
    // header does not match.
    ASSERT_TRUE(AssetBundleFileInfo::WriteBytesToPersistent("assets/kept.unity3d", bytes));
    // The text opens with a UTF-8 byte order mark, which must not become part of the first name.
    // The mark is a literal of its own because the "a" of assets is a hex digit and would be read
    // into the last escape. kept is listed twice, and the later hash must win: with kB the stored
    // header would not match.
    AssetBundleFileInfo::ParsePersistentHashFile(
        "\xEF\xBB\xBF"
        "assets/kept.unity3d," +
        kB.ToString() + "\nassets/kept.unity3d," + hash.ToString() + "\nassets/dropped.unity3d," +
        kA.ToString() + "\n");
    AssetBundleFileInfo::ParseSizeFile(SizeBundle("assets/kept.unity3d,1\n").get());
    // The checkout is what narrows the records: dropped has a valid hash but is not in the
    // manifest, so the file written next leaves it out.
    AssetBundleFileInfo::CheckoutUndownloadFiles(Manifest({{"assets/kept.unity3d", hash}}).get());
    AssetBundleFileInfo::WritePersistentHashFile("assets/res_persistent_hash");
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    EXPECT_EQ(AssetBundleFileInfo::ReadPersistentHashFile("assets/res_persistent_hash"),
              "assets/kept.unity3d," + hash.ToString() + "\n");
}

TEST_F(AssetBundleFileInfoTest, AFolderWhereAFileBelongsIsARepairableFault) {
    for (const bool hashFile : {false, true}) {
        FreshRecords();
        const std::string file = hashFile ? "assets/res_persistent_hash" : "assets/b.unity3d";
        // The inner folder makes the obstacle non-empty, so removing it has to be recursive.
        std::filesystem::create_directories(Persistent(file) / "inside");
        if (hashFile) {
            // Supplies a persistent hash, so that there is content to write when the folder blocks
            // the file.
            AssetBundleFileInfo::ParsePersistentHashFile("assets/b.unity3d," + kA.ToString());
            AssetBundleFileInfo::WritePersistentHashFile(file);
        } else {
            EXPECT_FALSE(
                AssetBundleFileInfo::WriteBytesToPersistent(file, std::vector<uint8_t>{1}));
        }
        ASSERT_TRUE(AssetBundleFileInfo::GetLastError()) << file;
        EXPECT_THAT(*AssetBundleFileInfo::GetLastError(),
                    testing::HasSubstr("a folder stands where the file " + file + " belongs"));
        EXPECT_TRUE(AssetBundleFileInfo::IsLastErrorRepairable());
        // Clears the folder that the failed write ran into, for a bundle as well as for the hash
        // file.
        AssetBundleFileInfo::RemoveFoldersInTheWay();
        EXPECT_FALSE(std::filesystem::exists(Persistent(file))) << file;
    }
    // The repair's delete of the hash file takes a folder in its place as well.
    std::filesystem::create_directories(Persistent("assets/res_persistent_hash/x"));
    EXPECT_TRUE(AssetBundleFileInfo::DeletePersistentFile("assets/res_persistent_hash"));
    EXPECT_FALSE(std::filesystem::exists(Persistent("assets/res_persistent_hash")));
}

// Here a file blocks a folder, the reverse of the case above, and the error must not count as
// repairable.
TEST_F(AssetBundleFileInfoTest, AFolderThatCannotBeMadeIsReportedWithTheReason) {
    std::ofstream(Persistent("assets")) << "a file where the folder belongs";
    EXPECT_FALSE(AssetBundleFileInfo::WriteBytesToPersistent("assets/deep/a.unity3d",
                                                             std::vector<uint8_t>{1}));
    ASSERT_TRUE(AssetBundleFileInfo::GetLastError());
    // The pattern has to match the whole message, so the final ".+" demands a reason after the
    // colon.
    EXPECT_THAT(*AssetBundleFileInfo::GetLastError(),
                testing::MatchesRegex("cannot create folder .*assets/deep: .+"));
    EXPECT_FALSE(AssetBundleFileInfo::IsLastErrorRepairable());
}

// One unacceptable name refuses the whole manifest, and the error says which rule it broke.
TEST_F(AssetBundleFileInfoTest, AManifestNamingABundleNoReleaseMayHoldIsRefused) {
    // The release's own file names are matched without regard to case, as Res_Protect_Hash shows.
    // The prefix is matched exactly, so the all-capitals name is reported for its beginning and
    // not for being reserved.
    const std::pair<std::string, const char*> refused[] = {
        {"assets/res_persistent_hash", "is the name of one of the release's own files"},
        {"ASSETS/RES_LOCAL_HASH", "does not begin with \"assets/\""},
        {"assets/Res_Protect_Hash", "is the name of one of the release's own files"},
        {"assets/../x.unity3d", "contains \"..\""},
        {"assets/a,b.unity3d", "which separates the name in the hash and size files"},
        {"assets/a\nb.unity3d", "holds a control byte"},
        {"assets/a\x7f.unity3d", "holds a control byte"},
    };
    for (const auto& [name, why] : refused) {
        FreshRecords();
        // The bad name comes second, so the check must go on past a good first entry.
        EXPECT_FALSE(AssetBundleFileInfo::CheckBundleNames(
            Manifest({{"assets/fine.unity3d", kA}, {name, kB}}).get()));
        ASSERT_TRUE(AssetBundleFileInfo::GetLastError()) << name;
        EXPECT_THAT(*AssetBundleFileInfo::GetLastError(), testing::HasSubstr(why));
        // The name with a line break in it must not carry that break into the message.
        EXPECT_EQ(AssetBundleFileInfo::GetLastError()->find('\n'), std::string::npos);
    }
    FreshRecords();
    // Spaces, %, #, ? and non-ASCII letters are allowed: the rules bar only what would break the
    // paths or the comma-separated files.
    EXPECT_TRUE(AssetBundleFileInfo::CheckBundleNames(
        Manifest({{"assets/a b%c#d?e.unity3d", kA}, {"assets/ui/登录.unity3d", kB}}).get()));
    EXPECT_FALSE(AssetBundleFileInfo::GetLastError());
}

}  // namespace
