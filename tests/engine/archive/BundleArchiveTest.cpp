/*
 * Tests a bundle file format from both ends: a writer packs named assets into bytes, and a loader
 * opens those bytes, hands out assets and refuses damaged input. Many tests share one fixed sample
 * list, packed by SampleWriter and opened by Open under the name 'sample', which the expected
 * messages quote. The corruption tests change a good file at known offsets, recompute the CRC
 * where a later check is the target, and compare the reported reason. The order of the sample list
 * matters, since tests address assets and table entries by index.
 */
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <xxhash.h>
#include <zlib.h>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"
#include "engine/core/Handle.h"
#include "engine/resources/Template.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using F = BundleFormat;

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The seed is fixed and the sequence of std::mt19937 is laid down by the C++ standard, so the same
// call gives the same bytes on each run. Keeping the low 8 bits of each number gives data without
// patterns, which a compressor cannot shrink.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(random());
    }
    return out;
}

std::string Repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// One object at the top level, without an "objects" list. That makes it a good template and,
// stored under the scene type, a bad scene; LoadAssetRefusesWithAWarning relies on both.
constexpr const char* kPanel = R"({"name": "Panel", "layer": 5, "children": [{"name": "Button"}]})";
constexpr const char* kScene = R"({"objects": [{"name": "Camera"}, {"name": "World"}]})";
// The first bundle depends on the second, and the second on nothing, so a dependency query for
// assets/a.unity3d has exactly one answer.
const std::string kManifest =
    BundleManifest::ToJson({{"assets/a.unity3d", Hash128(1, 2, 3, 4), {"assets/b.unity3d"}},
                            {"assets/b.unity3d", Hash128(5, 6, 7, 8), {}}},
                           {});
// The line is 51 bytes long, newline included, so the whole text has 51 * 40 = 2040 bytes.
const std::string kReadme = Repeated("Every line of this text repeats, so it compresses.\n", 40);

// What goes into the writer for one asset, and so also what must come back out of the bundle.
struct SampleAsset {
    std::string name;
    AssetType type;
    std::vector<uint8_t> data;
};

// One asset of every type; the last one is stored and non-empty, so any truncation of the
// file cuts into some asset's data.
std::vector<SampleAsset> SampleAssets() {
    return {
        {"readme.txt", AssetType::Text, Bytes(kReadme)},
        {"Data/blob.bin", AssetType::Binary, RandomBytes(600, 1)},
        {"ui/Panel", AssetType::Template, Bytes(kPanel)},
        {"scenes/Main", AssetType::Scene, Bytes(kScene)},
        {std::string(BundleManifest::kAssetName), AssetType::Manifest, Bytes(kManifest)},
        {"empty.txt", AssetType::Text, {}},
        {"meshes/box", AssetType::Mesh, Bytes(Repeated("vertex 0 0 0\n", 30))},
        {"a.txt", AssetType::Text, Bytes("first")},
        {"b.txt", AssetType::Text, Bytes("second")},
        {"last.bytes", AssetType::Binary, RandomBytes(40, 2)},
    };
}

// These indexes follow the order of SampleAssets and must change with it. Some tests also use bare
// numbers: 5 is empty.txt, 6 is meshes/box and 7 is a.txt.
constexpr size_t kReadmeIndex = 0;
constexpr size_t kBlobIndex = 1;
constexpr size_t kBIndex = 8;
constexpr size_t kLastIndex = 9;

// Builds a new writer with the same content on each call, so two calls can be compared with each
// other. The check inside is an EXPECT because a gtest ASSERT returns without a value and cannot
// be used in a function that returns one.
BundleWriter SampleWriter(bool compress = true) {
    BundleWriter writer;
    for (const SampleAsset& a : SampleAssets()) {
        std::string error;
        EXPECT_TRUE(writer.Add(a.name, a.type, a.data, compress, &error)) << error;
    }
    return writer;
}

// Takes the bytes by value: a caller that passes a named vector keeps its own copy and can damage
// or reopen it later.
std::unique_ptr<AssetBundle> Open(std::vector<uint8_t> bytes, std::string* error = nullptr) {
    return AssetBundle::LoadFromMemory(std::move(bytes), "sample", error);
}

/// Position of table entry i in a well-formed file.
size_t EntryPos(const std::vector<uint8_t>& file, size_t index) {
    // Entries have no fixed stride, because each name follows its 32 fixed bytes directly. The
    // only way to entry i is to add up the entries before it: entry 1 starts at 64 + 32 + 10 = 106
    // after "readme.txt", and entry 2 at 106 + 32 + 13 = 151 after "Data/blob.bin". A changed name
    // length therefore misplaces the entries behind it.
    size_t pos = F::kHeaderSize;
    for (size_t i = 0; i < index; ++i) {
        pos += F::kEntryFixedSize + F::ReadU16(&file[pos + F::kEntryNameLengthOffset]);
    }
    return pos;
}

// Points into the vector, so the result holds only until the vector is resized.
uint8_t* Entry(std::vector<uint8_t>& file, size_t index) {
    return &file[EntryPos(file, index)];
}

// The field is a byte offset within the entry and must name one of the 8-byte numbers: 0 for the
// data offset, 8 for the stored size, 16 for the uncompressed size.
uint64_t EntryField(std::vector<uint8_t>& file, size_t index, size_t field) {
    return F::ReadU64(Entry(file, index) + field);
}

// Has to be the last change to a file, since a later write to any covered byte makes the CRC stale
// again. A file shorter than the header has no complete set of fields to repair and is left as it
// is.
void FixCrc(std::vector<uint8_t>& file) {
    if (file.size() >= F::kHeaderSize) {
        F::WriteU32(&file[F::kCrcOffset], F::ComputeCrc(file.data(), file.size()));
    }
}

TEST(AssetBundle, EveryAssetTypeRoundTripsCompressedAndStored) {
    testsupport::LogCapture log;
    // Both rounds expect the same names, types, sizes and bytes; only the stored form may differ.
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        std::string error;
        auto bundle = Open(SampleWriter(compress).Finish(), &error);
        ASSERT_NE(bundle, nullptr) << error;
        EXPECT_TRUE(bundle->VerifyContent(&error)) << error;

        const std::vector<SampleAsset> expected = SampleAssets();
        ASSERT_EQ(bundle->assets().size(), expected.size());
        // Comparing by index also proves that the bundle lists assets in the order they were
        // added.
        for (size_t i = 0; i < expected.size(); ++i) {
            const BundleAssetInfo& info = bundle->assets()[i];
            EXPECT_EQ(info.name, expected[i].name);
            EXPECT_EQ(info.type, expected[i].type);
            EXPECT_EQ(info.size, expected[i].data.size());
            EXPECT_EQ(bundle->ReadAssetBytes(expected[i].name), expected[i].data) << info.name;
        }
        // Compression is kept only where it shrinks the data.
        EXPECT_EQ(bundle->assets()[kReadmeIndex].compressed, compress);
        // Compressed, the 2040 bytes must come to less than 510. Stored, the bound is 2041, which
        // admits the full size.
        EXPECT_LT(bundle->assets()[kReadmeIndex].storedSize,
                  compress ? kReadme.size() / 4 : kReadme.size() + 1);
        // Random bytes do not get smaller, so this asset is stored plainly even in the round that
        // asks for compression.
        EXPECT_FALSE(bundle->assets()[kBlobIndex].compressed);

        EXPECT_EQ(bundle->LoadText("readme.txt"), kReadme);
        EXPECT_EQ(bundle->LoadText("empty.txt"), "");
        // Text and binary assets share the class TextAsset, so the type is checked on the object
        // as well.
        const auto blob = bundle->LoadAsset<TextAsset>("Data/blob.bin", AssetType::Binary);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->bytes(), expected[kBlobIndex].data);
        EXPECT_EQ(blob->assetType(), AssetType::Binary);

        const auto panel = bundle->LoadAsset<TemplateAsset>("ui/Panel", AssetType::Template);
        ASSERT_NE(panel, nullptr);
        // A template whose JSON is a single object becomes a tree with that object as its one
        // root.
        EXPECT_EQ(panel->tree()->roots()[0]["name"], "Panel");
        EXPECT_EQ(panel->tree()->roots()[0]["children"][0]["name"], "Button");

        const auto scene = bundle->LoadAsset<TemplateAsset>("scenes/Main", AssetType::Scene);
        // Scenes load as TemplateAsset too, but here the roots are the members of the "objects"
        // list: Camera first, World second.
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->assetType(), AssetType::Scene);
        ASSERT_EQ(scene->tree()->roots().size(), 2u);
        EXPECT_EQ(scene->tree()->roots()[1]["name"], "World");

        const auto manifest =
            bundle->LoadAsset<BundleManifest>(BundleManifest::kAssetName, AssetType::Manifest);
        ASSERT_NE(manifest, nullptr);
        EXPECT_EQ(manifest->name(), BundleManifest::kAssetName);
        EXPECT_THAT(manifest->GetAllDependencies("assets/a.unity3d"),
                    ElementsAre("assets/b.unity3d"));
        EXPECT_EQ(manifest->GetAssetBundleHash("assets/b.unity3d"), Hash128(5, 6, 7, 8));

        // Listed with its bytes, but nothing turns a mesh into an object yet.
        EXPECT_EQ(bundle->ReadAssetBytes("meshes/box"), expected[6].data);
        // A refused load gives a null object while the raw bytes of the same asset stay readable.
        EXPECT_EQ(bundle->LoadAsset("meshes/box", AssetType::Mesh), nullptr);
    }
}

TEST(AssetBundle, EmptyBundleAndEmptyAssets) {
    std::string error;
    // A bundle without assets is a valid file and not an error: it opens, verifies and has a valid
    // content hash.
    auto empty = Open(BundleWriter().Finish(), &error);
    ASSERT_NE(empty, nullptr) << error;
    EXPECT_TRUE(empty->assets().empty());
    EXPECT_TRUE(empty->VerifyContent(&error)) << error;
    EXPECT_TRUE(empty->contentHash().isValid());

    BundleWriter writer;
    // Compression is asked for here, but zero bytes cannot shrink, so the entry must come out with
    // a stored size of 0 and the compressed flag clear. The loader refuses a compressed entry with
    // no stored bytes, as the case "LZ4 stored size empty" shows.
    ASSERT_TRUE(writer.Add("nothing.bin", AssetType::Binary, {}, true));
    ASSERT_TRUE(writer.AddText("nothing.txt", AssetType::Text, "", false));
    auto bundle = Open(writer.Finish(), &error);
    ASSERT_NE(bundle, nullptr) << error;
    EXPECT_EQ(bundle->assets()[0].storedSize, 0u);
    EXPECT_FALSE(bundle->assets()[0].compressed);
    // An empty asset reads as an empty vector, which differs from the nullopt given for a missing
    // one.
    EXPECT_EQ(bundle->ReadAssetBytes("nothing.bin"), std::vector<uint8_t>());
    EXPECT_EQ(bundle->LoadText("nothing.txt"), "");
    EXPECT_TRUE(bundle->VerifyContent(&error)) << error;
}

TEST(AssetBundle, NamesMatchWithoutLetterCaseAndLoadOneObject) {
    auto bundle = Open(SampleWriter().Finish());
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Contains("README.TXT"));
    EXPECT_TRUE(bundle->Contains("data/BLOB.bin"));
    // A name without its last extension finds the asset, and the same object.
    ASSERT_NE(bundle->FindAsset("readme"), nullptr);
    EXPECT_EQ(bundle->FindAsset("readme")->name, "readme.txt");
    // Only the whole name or the name without its whole extension matches; a mere prefix does not.
    EXPECT_FALSE(bundle->Contains("readme.t"));
    ASSERT_NE(bundle->FindAsset("UI/PANEL"), nullptr);
    // The lookup ignores letter case, but the bundle reports names in the spelling they were added
    // with.
    EXPECT_EQ(bundle->FindAsset("UI/PANEL")->name, "ui/Panel");
    EXPECT_EQ(bundle->GetAllAssetNames()[1], "Data/blob.bin");

    // The pointer is held for the rest of the test, so the comparisons below ask whether a
    // repeated load under another spelling returns this very object instead of a second copy.
    const auto first = bundle->LoadAsset("ui/Panel", AssetType::Template);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bundle->LoadAsset("UI/panel", AssetType::Template), first);
    EXPECT_EQ(bundle->LoadAsset<TemplateAsset>("ui/Panel", AssetType::Template), first);
    // Reading text goes through the same object.
    const auto text = bundle->LoadAsset("readme.txt", AssetType::Text);
    EXPECT_EQ(bundle->LoadText("Readme.Txt"), kReadme);
    EXPECT_EQ(bundle->LoadAsset("README.txt", AssetType::Text), text);
    EXPECT_EQ(bundle->LoadAsset("Readme", AssetType::Text), text);
}

TEST(AssetBundle, LoadAssetRefusesWithAWarning) {
    BundleWriter writer = SampleWriter();
    // The writer does not parse what it packs, so broken content can be added under any type and
    // is refused only when it is loaded. This JSON lacks its closing brace.
    ASSERT_TRUE(writer.AddText("bad/template", AssetType::Template, "{\"name\": 3"));
    ASSERT_TRUE(writer.AddText("bad/scene", AssetType::Scene, kPanel));
    // Valid JSON with a "bundles" list, but without the "variants" that a manifest must have.
    ASSERT_TRUE(writer.AddText("bad/manifest", AssetType::Manifest, "{\"bundles\": []}"));
    auto bundle = Open(writer.Finish());
    ASSERT_NE(bundle, nullptr);

    struct Case {
        const char* name;
        AssetType type;
        const char* warning;
    };
    // The cases go through the ways a load can fail: no such name, an asset of another type than
    // the one asked for, and content that its own type cannot accept. Each message names the
    // bundle and the asset, so a warning can be traced without further context.
    const Case cases[] = {
        {"missing", AssetType::Text, "LoadAsset: bundle 'sample' has no asset 'missing'"},
        {"readme.txt", AssetType::Binary,
         "LoadAsset: asset 'readme.txt' in bundle 'sample' is a text asset, not binary"},
        {"ui/Panel", AssetType::Scene,
         "LoadAsset: asset 'ui/Panel' in bundle 'sample' is a template asset, not scene"},
        {"meshes/box", AssetType::Mesh,
         "LoadAsset: asset 'meshes/box' in bundle 'sample': mesh 'meshes/box': not a mesh asset"},
        {"bad/template", AssetType::Template,
         "LoadAsset: asset 'bad/template' in bundle 'sample': template 'bad/template' is not "
         "valid JSON"},
        {"bad/scene", AssetType::Scene,
         "LoadAsset: asset 'bad/scene' in bundle 'sample': scene 'bad/scene' has no "
         "\"objects\" list"},
        {"bad/manifest", AssetType::Manifest,
         "LoadAsset: asset 'bad/manifest' in bundle 'sample': manifest 'bad/manifest': the top "
         "level has no \"variants\""},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count below at the lines of this one load.
        testsupport::LogCapture log;
        EXPECT_EQ(bundle->LoadAsset(c.name, c.type), nullptr) << c.name;
        EXPECT_TRUE(log.Contains(LogType::Warning, c.warning))
            << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0].message);
        // One failure gives one line; a second report of the same problem from a deeper layer
        // would fail here.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    testsupport::LogCapture log;
    // Text that cannot be given is nullopt and not "", since "" is the proper result for an empty
    // text asset.
    EXPECT_EQ(bundle->LoadText("ui/Panel"), std::nullopt);
    EXPECT_TRUE(log.Contains(LogType::Warning,
                             "LoadText: asset 'ui/Panel' in bundle 'sample' is a template asset, "
                             "not text"));
    // Refused content is still there as bytes.
    EXPECT_EQ(bundle->ReadAssetBytes("bad/scene"), Bytes(kPanel));
    std::string error;
    // Reading bytes reports through the error string, so the message has no "LoadAsset: " in front
    // of it.
    EXPECT_EQ(bundle->ReadAssetBytes("missing", &error), std::nullopt);
    EXPECT_EQ(error, "bundle 'sample' has no asset 'missing'");
}

TEST(AssetBundle, UnloadWithObjectsRetiresThemAndWithoutKeepsThemAlive) {
    // The same steps run for both arguments, and withObjects itself serves as the expected value
    // wherever the two outcomes differ.
    for (const bool withObjects : {true, false}) {
        SCOPED_TRACE(withObjects ? "with objects" : "without objects");
        auto bundle = Open(SampleWriter().Finish());
        ASSERT_NE(bundle, nullptr);
        const auto text = bundle->LoadAsset<TextAsset>("readme.txt", AssetType::Text);
        const auto panel = bundle->LoadAsset<TemplateAsset>("ui/Panel", AssetType::Template);
        ASSERT_TRUE(text && panel);
        // A handle does not own its asset. The shared pointers above keep the objects in memory,
        // so a handle that turns null after Unload shows that the object was retired, not that it
        // was freed.
        const Handle<Asset> textHandle(text.get());
        const Handle<Asset> panelHandle(panel.get());
        ASSERT_EQ(textHandle.Get(), text.get());

        bundle->Unload(withObjects);
        EXPECT_TRUE(bundle->isUnloaded());
        EXPECT_EQ(textHandle.Get() == nullptr, withObjects);
        EXPECT_EQ(panelHandle.Get() == nullptr, withObjects);
        EXPECT_EQ(text->isRetired(), withObjects);
        // Holders keep usable objects either way.
        EXPECT_EQ(text->text(), kReadme);
        EXPECT_EQ(panel->tree()->roots()[0]["name"], "Panel");

        testsupport::LogCapture log;
        // An unloaded bundle stays a valid object to call: it lists no assets, and each way to
        // load or read fails with a result the caller can test.
        EXPECT_TRUE(bundle->assets().empty());
        EXPECT_FALSE(bundle->Contains("readme.txt"));
        EXPECT_EQ(bundle->LoadAsset("readme.txt", AssetType::Text), nullptr);
        EXPECT_TRUE(log.Contains(LogType::Warning, "LoadAsset: bundle 'sample' is unloaded"));
        EXPECT_EQ(bundle->LoadText("readme.txt"), std::nullopt);
        std::string error;
        EXPECT_EQ(bundle->ReadAssetBytes("readme.txt", &error), std::nullopt);
        EXPECT_EQ(error, "bundle 'sample' is unloaded");
        EXPECT_FALSE(bundle->VerifyContent(&error));
        // A second Unload has no effect on objects loaded earlier. After Unload(false) the bundle
        // has let go of them, so asking for true now must not retire them.
        bundle->Unload(true);
        EXPECT_EQ(text->isRetired(), withObjects);
    }
}

TEST(AssetBundle, DestroyingTheBundleLeavesLoadedObjectsAlive) {
    auto bundle = Open(SampleWriter().Finish());
    ASSERT_NE(bundle, nullptr);
    const auto text = bundle->LoadAsset("a.txt", AssetType::Text);
    const Handle<Asset> handle(text.get());
    // The handle to the bundle proves that reset really destroys it, so that the checks on the
    // text below are made with no bundle left.
    const Handle<AssetBundle> bundleHandle(bundle.get());
    bundle.reset();
    EXPECT_EQ(bundleHandle.Get(), nullptr);
    // Destruction treats loaded objects like Unload(false): they are not retired, and their
    // handles still resolve.
    EXPECT_EQ(handle.Get(), text.get());
    EXPECT_FALSE(text->isRetired());
}

TEST(BundleWriter, OutputDependsOnlyOnTheAssetsAndTheirOrder) {
    const std::vector<uint8_t> first = SampleWriter().Finish();
    // Equal bytes from two separate writers mean that nothing such as a time or an address gets
    // into the file.
    EXPECT_EQ(SampleWriter().Finish(), first);
    auto bundle = Open(first);
    ASSERT_NE(bundle, nullptr);
    // The hash read from the file header equals the one the writer computes without producing a
    // file.
    EXPECT_EQ(bundle->contentHash(), SampleWriter().ContentHash());
    EXPECT_EQ(bundle->crc(), F::ReadU32(&first[F::kCrcOffset]));

    // The content hash covers what the assets hold, not how they are stored.
    const std::vector<uint8_t> stored = SampleWriter(false).Finish();
    EXPECT_NE(stored, first);
    EXPECT_EQ(SampleWriter(false).ContentHash(), SampleWriter().ContentHash());

    // Adds the assets in the given order with the default storage, so hashes differ only through
    // the list itself.
    const auto hashOf = [](const std::vector<SampleAsset>& assets) {
        BundleWriter writer;
        for (const SampleAsset& a : assets) {
            EXPECT_TRUE(writer.Add(a.name, a.type, a.data));
        }
        return writer.ContentHash();
    };
    const Hash128 base = hashOf(SampleAssets());
    std::vector<SampleAsset> changed = SampleAssets();
    // Each variation starts again from a fresh list, so that exactly one difference at a time is
    // compared with the base.
    std::swap(changed[0], changed[1]);
    EXPECT_NE(hashOf(changed), base) << "order";
    changed = SampleAssets();
    // Lookup treats a.txt and A.txt as the same name, but the hash covers the exact spelling.
    changed[7].name = "A.txt";
    EXPECT_NE(hashOf(changed), base) << "letter case of a name";
    changed = SampleAssets();
    changed[7].type = AssetType::Binary;
    EXPECT_NE(hashOf(changed), base) << "type";
    changed = SampleAssets();
    // empty.txt grows from no bytes to a single zero byte, which must count as content.
    changed[5].data.push_back(0);
    EXPECT_NE(hashOf(changed), base) << "one byte more";
    // Moving a byte from one asset to the next changes the sizes that the hash covers.
    changed = SampleAssets();
    // The pair "first" and "second" becomes "firs" and "tsecond": 11 bytes in the same sequence,
    // split at another place. The byte has to be copied before pop_back removes it.
    changed[8].data.insert(changed[8].data.begin(), changed[7].data.back());
    changed[7].data.pop_back();
    EXPECT_NE(hashOf(changed), base) << "boundary";
}

TEST(BundleWriter, RefusesBadAndDuplicateNames) {
    BundleWriter writer;
    // This is the entry that the differently spelled sounds/click below collides with, although
    // the two have different types. Names are unique within the whole bundle, not for each type.
    ASSERT_TRUE(writer.AddText("Sounds/Click", AssetType::AudioClip, "x"));
    struct Case {
        std::string name;
        AssetType type;
        const char* error;
    };
    // The name with a zero byte is built with an explicit length of 3; built from the literal
    // alone, the string would end after the 'a' and be a valid name. The long name is one
    // character over the limit, and the last two cases use type numbers outside the accepted ones.
    const Case cases[] = {
        {"", AssetType::Text, "an asset name must not be empty"},
        {std::string(F::kMaxNameLength + 1, 'n'), AssetType::Text, "longer than 1024"},
        {std::string("a\0b", 3), AssetType::Text, "zero byte"},
        {"sounds/click", AssetType::Text, "already in the bundle"},
        {"other", static_cast<AssetType>(0), "0 is not an asset type"},
        {"other", static_cast<AssetType>(7), "7 is not an asset type"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writer.AddText(c.name, c.type, "y", true, &error));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
    // Refused names leave the writer unchanged and usable, so only the first asset is counted.
    EXPECT_EQ(writer.assetCount(), 1u);
    // The limit is inclusive: 1024 characters pass, while 1025 were refused above.
    EXPECT_TRUE(writer.AddText(std::string(F::kMaxNameLength, 'n'), AssetType::Text, "y"));
}

// The layout of docs/bundle-format.md, checked byte by byte with zlib and xxHash directly.
TEST(BundleWriter, FileLayoutIsTheDocumentedOne) {
    BundleWriter writer;
    ASSERT_TRUE(writer.AddText("a.txt", AssetType::Text, "hi"));
    const std::vector<uint8_t> file = writer.Finish();
    // 64 bytes of header, 32 fixed bytes for the one entry, 5 for its name and 2 for its data make
    // 103.
    ASSERT_EQ(file.size(), 64u + 32u + 5u + 2u);

    // The CRC and the hash are copied from the file into the expected bytes, so the comparison of
    // the whole file covers all other fields. The two are then computed independently further
    // down.
    const uint8_t crcBytes[4] = {file[28], file[29], file[30], file[31]};
    const uint8_t hashBytes[16] = {file[32], file[33], file[34], file[35], file[36], file[37],
                                   file[38], file[39], file[40], file[41], file[42], file[43],
                                   file[44], file[45], file[46], file[47]};
    // Numbers are little-endian. The table size is 32 + 5 = 37 and the data starts right behind
    // the table, at 64 + 37 = 101. Two bytes of text are kept uncompressed, so the stored and the
    // uncompressed size are both 2 and the entry flags are 0.
    const std::vector<uint8_t> expected = {
        'V',
        'L',
        'D',
        'B',
        'N',
        'D',
        'L',
        0,  // signature
        1,
        0,
        0,
        0,  // version
        0,
        0,
        0,
        0,  // flags
        103,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // file size
        1,
        0,
        0,
        0,  // asset count
        crcBytes[0],
        crcBytes[1],
        crcBytes[2],
        crcBytes[3],
        hashBytes[0],
        hashBytes[1],
        hashBytes[2],
        hashBytes[3],
        hashBytes[4],
        hashBytes[5],
        hashBytes[6],
        hashBytes[7],
        hashBytes[8],
        hashBytes[9],
        hashBytes[10],
        hashBytes[11],
        hashBytes[12],
        hashBytes[13],
        hashBytes[14],
        hashBytes[15],  //
        37,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // table size
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // reserved
        101,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // entry: offset
        2,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // stored size
        2,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // uncompressed size
        1,
        0,
        5,
        0,  // type, flags, name length
        0,
        0,
        0,
        0,  // reserved
        'a',
        '.',
        't',
        'x',
        't',  // name
        'h',
        'i',  // data
    };
    EXPECT_EQ(file, expected);

    // The CRC cannot cover its own field, so it runs over bytes 0 to 27 and then continues from
    // byte 32 to the end, 71 bytes here. The content hash lies in the second part, so it has to be
    // in place before the CRC is computed.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, file.data(), 28);
    crc = crc32(crc, file.data() + 32, static_cast<uInt>(file.size() - 32));
    // The top byte is cast first because shifting an int of 128 or more left by 24 would reach the
    // sign bit.
    EXPECT_EQ(crcBytes[0] | (crcBytes[1] << 8) | (crcBytes[2] << 16) |
                  (static_cast<uint32_t>(crcBytes[3]) << 24),
              static_cast<uint32_t>(crc));

    // The hashed stream is the asset count, then for each asset its name length, name, type,
    // uncompressed size and plain data. The data offset, the stored size and the compressed flag
    // are not in it, which is why compressed and stored bundles of the same assets have equal
    // hashes. The lengths in front keep neighbouring fields from running into each other.
    const std::vector<uint8_t> hashed = {1, 0, 0,   0,                   // asset count
                                         5, 0, 'a', '.', 't', 'x', 't',  // name
                                         1,                              // type
                                         2, 0, 0,   0,   0,   0,   0,   0, 'h', 'i'};  // size, data
    // The canonical form puts the hash in one fixed byte order, whatever the byte order of the
    // machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(hashed.data(), hashed.size()));
    EXPECT_EQ(std::memcmp(canonical.digest, hashBytes, 16), 0);

    // The printed hash shows the 16 bytes in the order they have in the file.
    std::string hex;
    for (const uint8_t b : hashBytes) {
        hex += fmt::format("{:02x}", b);
    }
    EXPECT_EQ(writer.ContentHash().ToString(), hex);
}

TEST(AssetBundle, FilesRoundTripAndExpectedHashesAreChecked) {
    testsupport::TempDir dir;
    // The folder "bundles" has not been created, so WriteFile has to make it.
    const std::string path = (dir.path() / "bundles" / "sample.bundle").string();
    const BundleWriter writer = SampleWriter();
    std::string error;
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    EXPECT_EQ(ReadFileBytes(path), writer.Finish());

    auto bundle = AssetBundle::LoadFromFile(path, &error);
    ASSERT_NE(bundle, nullptr) << error;
    // A bundle loaded from a file takes its path as its name, so the messages below quote the
    // path.
    EXPECT_EQ(bundle->name(), path);
    EXPECT_EQ(bundle->LoadText("a.txt"), "first");
    // This overload also compares the content with the hash that the caller expects.
    EXPECT_NE(AssetBundle::LoadFromFile(path, writer.ContentHash(), &error), nullptr) << error;

    // The file itself is intact here; only the expectation is wrong, and the message gives both
    // hashes.
    const Hash128 other(1, 2, 3, 4);
    EXPECT_EQ(AssetBundle::LoadFromFile(path, other, &error), nullptr);
    EXPECT_EQ(error, fmt::format("bundle '{}': content hash {} is not the expected {}", path,
                                 writer.ContentHash().ToString(), other.ToString()));
    EXPECT_EQ(AssetBundle::LoadFromFile(path + ".missing", &error), nullptr);
    EXPECT_THAT(error, HasSubstr("cannot open"));
}

TEST(AssetBundle, CheckHeaderLooksAtTheSignatureOnly) {
    const std::vector<uint8_t> file = SampleWriter().Finish();
    EXPECT_TRUE(AssetBundle::CheckHeader(file));
    // The signature is 8 bytes long, so 8 bytes are enough to accept a file and 7 are not, even if
    // they all match. A true result says nothing about the rest of the file.
    EXPECT_TRUE(AssetBundle::CheckHeader(file.data(), 8));
    EXPECT_FALSE(AssetBundle::CheckHeader(file.data(), 7));
    EXPECT_FALSE(AssetBundle::CheckHeader(nullptr, 0));
    // The eighth byte must be zero; a '1' in its place fails although the seven letters are right.
    EXPECT_FALSE(AssetBundle::CheckHeader(Bytes("VLDBNDL1 and more")));
}

// One way to damage a well-formed file, and a part of the message that must come back. The name in
// the first field only labels a failed check.
struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool fixCrc;  ///< recompute the CRC so that the check behind it is reached
    const char* error;
};

// Each case is meant to reach one particular check, so its text must be specific to that check.
// Several come in pairs one step to either side of the correct value, such as a file size or an
// asset count one too high and one too low, to catch limits that are off by one.
const std::vector<Corruption>& Corruptions() {
    // Far larger than any real file, yet adding a small offset to it does not overflow 64 bits.
    // Overflow has its own cases: the 40 bytes of last.bytes at offset UINT64_MAX - 8 would end at
    // 31 after wrapping, which a plain check of offset + size against the file size would accept.
    const uint64_t kHuge = uint64_t{1} << 62;
    // Bare header offsets: 8 version, 12 flags, 16 file size, 24 asset count, 28 CRC, 48 table
    // size, 56 to 63 reserved. Within an entry: 0 data offset, 8 stored size, 16 uncompressed
    // size, 24 type, 25 flags, 26 name length, 28 to 31 reserved, 32 first byte of the name. For
    // "entry past the end", the 600 bytes of the blob start 599 before the end and so overrun it
    // by one.
    static const std::vector<Corruption> cases = {
        {"signature letter", [](auto& f) { f[0] = 'X'; }, true, "no VLDBNDL signature"},
        {"signature zero byte", [](auto& f) { f[7] = '1'; }, true, "no VLDBNDL signature"},
        {"version 0", [](auto& f) { F::WriteU32(&f[8], 0); }, true, "format version 0"},
        {"version 2", [](auto& f) { F::WriteU32(&f[8], 2); }, true, "format version 2"},
        {"header flags", [](auto& f) { f[12] = 1; }, true, "unknown header flags 0x1"},
        {"file size one more", [](auto& f) { F::WriteU64(&f[16], f.size() + 1); }, true,
         "(truncated)"},
        {"file size one less", [](auto& f) { F::WriteU64(&f[16], f.size() - 1); }, true,
         "file size of"},
        {"file size absurd", [=](auto& f) { F::WriteU64(&f[16], kHuge); }, true, "file size of"},
        {"asset count one more", [](auto& f) { f[24] += 1; }, true,
         "table entry 10 runs past the end of the table"},
        {"asset count one less", [](auto& f) { f[24] -= 1; }, true,
         "bytes of the table follow its last entry"},
        {"asset count absurd", [](auto& f) { F::WriteU32(&f[24], UINT32_MAX); }, true,
         "4294967295 assets cannot fit"},
        {"stored CRC", [](auto& f) { f[28] ^= 1; }, false, "CRC mismatch"},
        {"one data byte", [](auto& f) { f[f.size() - 1] ^= 0x80; }, false, "CRC mismatch"},
        {"one table byte", [](auto& f) { f[80] ^= 0x04; }, false, "CRC mismatch"},
        {"table size one more", [](auto& f) { f[48] += 1; }, true, "outside the data area"},
        {"table size one less", [](auto& f) { f[48] -= 1; }, true, "runs past the end"},
        {"table size absurd", [=](auto& f) { F::WriteU64(&f[48], kHuge); }, true,
         "does not fit in the file"},
        {"reserved header bytes", [](auto& f) { f[63] = 1; }, true, "reserved header bytes"},
        {"entry inside the header", [](auto& f) { F::WriteU64(Entry(f, 1), 0); }, true,
         "asset 'Data/blob.bin': 600 bytes at offset 0 lie outside the data area"},
        {"entry inside the table",
         [](auto& f) { F::WriteU64(Entry(f, 0), EntryField(f, 0, 0) - 1); }, true,
         "outside the data area"},
        {"entry past the end", [](auto& f) { F::WriteU64(Entry(f, 1), f.size() - 599); }, true,
         "outside the data area"},
        {"entry offset wraps around",
         [](auto& f) { F::WriteU64(Entry(f, kLastIndex), UINT64_MAX - 8); }, true,
         "outside the data area"},
        {"stored size wraps around",
         [](auto& f) { F::WriteU64(Entry(f, kLastIndex) + 8, UINT64_MAX); }, true,
         "outside the data area"},
        {"entries overlap",
         [](auto& f) { F::WriteU64(Entry(f, kBlobIndex), EntryField(f, kReadmeIndex, 0) + 1); },
         true, "the data of assets 'readme.txt' and 'Data/blob.bin' overlap"},
        {"type 0", [](auto& f) { Entry(f, 0)[24] = 0; }, true, "unknown asset type 0"},
        {"type 7", [](auto& f) { Entry(f, 0)[24] = 7; }, true, "unknown asset type 7"},
        {"type 255", [](auto& f) { Entry(f, 0)[24] = 255; }, true, "unknown asset type 255"},
        {"entry flags", [](auto& f) { Entry(f, 0)[25] |= 0x80; }, true, "unknown entry flags"},
        {"entry reserved", [](auto& f) { Entry(f, 3)[30] = 1; }, true,
         "asset 'scenes/Main': reserved entry bytes"},
        {"name length 0", [](auto& f) { F::WriteU16(Entry(f, 0) + 26, 0); }, true,
         "table entry 0: an asset name must not be empty"},
        {"name length absurd", [](auto& f) { F::WriteU16(Entry(f, 4) + 26, 65535); }, true,
         "the name of table entry 4 runs past the end of the table"},
        {"name with a zero byte", [](auto& f) { Entry(f, 0)[33] = 0; }, true, "zero byte"},
        {"name equal but for case", [](auto& f) { Entry(f, kBIndex)[32] = 'A'; }, true,
         "asset 'A.txt': the name appears twice"},
        {"compressed flag cleared", [](auto& f) { Entry(f, kReadmeIndex)[25] = 0; }, true,
         "asset 'readme.txt': stored uncompressed in"},
        {"stored size differs", [](auto& f) { Entry(f, kLastIndex)[16] += 1; }, true,
         "asset 'last.bytes': stored uncompressed in 40 bytes but sized 41"},
        {"LZ4 size beyond LZ4",
         [](auto& f) { F::WriteU64(Entry(f, kReadmeIndex) + 16, uint64_t{1} << 40); }, true,
         "an LZ4 block holds at most"},
        {"LZ4 expansion impossible",
         [](auto& f) {
             // An LZ4 block expands to less than 255 times its size, so exactly 255 times is
             // already out of reach. Such a claim is refused on opening, before memory of that
             // size is needed.
             F::WriteU64(Entry(f, kReadmeIndex) + 16, EntryField(f, kReadmeIndex, 8) * 255);
         },
         true, "cannot expand to"},
        {"LZ4 stored size empty", [](auto& f) { F::WriteU64(Entry(f, kReadmeIndex) + 8, 0); }, true,
         "0 compressed bytes cannot hold"},
    };
    return cases;
}

TEST(AssetBundle, EveryCorruptionFailsWithItsReason) {
    const std::vector<uint8_t> good = SampleWriter().Finish();
    // The undamaged file must open first; otherwise the failures below would prove nothing about
    // the changes.
    ASSERT_NE(Open(good), nullptr);
    for (const Corruption& c : Corruptions()) {
        // Damage is done to a copy, so cases do not add up.
        std::vector<uint8_t> file = good;
        c.change(file);
        if (c.fixCrc) {
            FixCrc(file);
        }
        std::string error;
        EXPECT_EQ(Open(file, &error), nullptr) << c.what;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
        // The reason alone would not tell a user which file is bad, so each message must start
        // with the bundle's name.
        EXPECT_THAT(error, ::testing::StartsWith("bundle 'sample': ")) << c.what;
    }
}

TEST(AssetBundle, TruncationAtAnyLengthFails) {
    const std::vector<uint8_t> good = SampleWriter().Finish();
    // Tries each length from 0 up to one byte less than the full file, so cuts fall inside the
    // header, the table and the data.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
        std::string error;
        EXPECT_EQ(Open(file, &error), nullptr) << length;
        EXPECT_FALSE(error.empty()) << length;
        // The same with a header that agrees with the new length gets past the size checks.
        if (length >= F::kHeaderSize) {
            // The size goes in before FixCrc because the CRC covers that field too.
            F::WriteU64(&file[F::kFileSizeOffset], length);
            FixCrc(file);
            EXPECT_EQ(Open(file, &error), nullptr) << length;
            // Which check answers depends on where the cut falls: within the table, the unchanged
            // table size no longer fits in the file; behind it, some asset's data reaches past the
            // new end.
            EXPECT_THAT(error, ::testing::AnyOf(HasSubstr("outside the data area"),
                                                HasSubstr("past the end of the table"),
                                                HasSubstr("does not fit in the file"),
                                                HasSubstr("cannot fit in a table")))
                << length;
        }
    }
}

// Damage the CRC cannot see (it was recomputed after the change) shows up when the data is
// read: LZ4 data that does not decompress, or content that differs from its hash.
TEST(AssetBundle, DamagedDataIsFoundWhenRead) {
    const std::vector<uint8_t> good = SampleWriter().Finish();
    const BundleWriter writer = SampleWriter();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* asset;  ///< the asset that no longer reads, or nullptr
        const char* error;
    };
    const Case cases[] = {
        {"LZ4 data overwritten",
         [](auto& f) {
             const size_t at = EntryField(f, kReadmeIndex, 0);
             // Overwrites exactly the stored bytes of readme.txt, so the neighbouring assets stay
             // intact.
             std::memset(&f[at], 0xff, EntryField(f, kReadmeIndex, 8));
         },
         "readme.txt", "asset 'readme.txt' is damaged: its LZ4 data does not decompress to"},
        {"LZ4 size one less",
         [](auto& f) {
             // The block still decompresses to 2040 bytes, but the entry now claims 2039.
             // Producing another length than the stated one counts as damage, in either direction.
             F::WriteU64(Entry(f, kReadmeIndex) + 16, EntryField(f, kReadmeIndex, 16) - 1);
         },
         "readme.txt", "is damaged"},
        {"LZ4 size one more",
         [](auto& f) {
             F::WriteU64(Entry(f, kReadmeIndex) + 16, EntryField(f, kReadmeIndex, 16) + 1);
         },
         "readme.txt", "is damaged"},
        {"stored byte changed", [](auto& f) { f[f.size() - 3] ^= 1; }, nullptr,
         "content hash mismatch"},
        {"content hash changed", [](auto& f) { f[F::kContentHashOffset + 15] ^= 1; }, nullptr,
         "content hash mismatch"},
    };
    // The asset is nullptr for damage that only the content hash can reveal: a changed byte in
    // plainly stored data, here within last.bytes, still reads without an error, and a changed
    // hash in the header leaves the assets as they were.
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        c.change(file);
        FixCrc(file);
        std::string error;
        auto bundle = Open(file, &error);
        // Opening has to succeed, since it neither decompresses the data nor compares the content
        // hash. A caller that needs that certainty calls VerifyContent or loads with an expected
        // hash.
        ASSERT_NE(bundle, nullptr) << c.what << ": " << error;
        EXPECT_FALSE(bundle->VerifyContent(&error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
        // With an expected hash the same damage is found at load time, so no bundle is returned.
        EXPECT_EQ(AssetBundle::LoadFromMemory(file, "sample", writer.ContentHash(), &error),
                  nullptr)
            << c.what;
        if (c.asset != nullptr) {
            EXPECT_EQ(bundle->ReadAssetBytes(c.asset, &error), std::nullopt) << c.what;
            EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
            testsupport::LogCapture log;
            // Loading meets the same damage as reading, but gives a null object and a single
            // warning in the log.
            EXPECT_EQ(bundle->LoadAsset(c.asset, AssetType::Text), nullptr);
            EXPECT_EQ(log.Count(LogType::Warning), 1u);
        }
    }
}

}  // namespace
