/*
 * Checks how BundleManifest reads JSON, answers questions about bundles and writes JSON back.
 * Small helpers paste JSON text together, so a case spells out only the part it is about. Text
 * that must be accepted goes through ParseOk, while the refusal tests call Parse directly and look
 * at the reason it gives. The listing and round-trip tests share one cyclic graph. Several inputs
 * are tried again behind a byte-order mark, because both ways of reading the text have to reach
 * the same verdict.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "engine/archive/BundleManifest.h"

using namespace engine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Holds the digits a to f, so that reading it in upper case and writing it in lower case makes a
// visible difference.
const std::string kHashA = "0123456789abcdef0123456789abcdef";
// One digit away from all zero, which the parser refuses, so this is the smallest hash it accepts.
const std::string kHashB = "00000000000000000000000000000001";
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// The deps text lands between the brackets unquoted and unescaped, so the caller brings the
// quotes: R"("b", "c")" gives two names, while a bare 1 puts a number where a string belongs.
std::string Bundle(const std::string& name, const std::string& deps = "",
                   const std::string& hash = kHashA) {
    return R"({"name": ")" + name + R"(", "hash": ")" + hash + R"(", "dependencies": [)" + deps +
           "]}";
}

// Takes whole bundle objects, already joined with commas by the caller. With two empty strings it
// yields two empty arrays, which is a valid manifest.
std::string Manifest(const std::string& bundles, const std::string& variants = "") {
    return R"({"bundles": [)" + bundles + R"(], "variants": [)" + variants + "]}";
}

// a needs b and c, both need d, and d needs a again: a diamond closed into a cycle.
const std::string kGraph =
    Manifest(Bundle("a", R"("b", "c")") + "," + Bundle("b", R"("d")") + "," +
                 Bundle("c", R"("d")") + "," + Bundle("d", R"("a")", kHashB) + "," + Bundle("e") +
                 "," + Bundle("x.hd") + "," + Bundle("x.sd"),
             R"("x.hd", "x.sd")");

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failed parse the result is therefore null, and callers that use it must
// assert on it first.
std::shared_ptr<BundleManifest> ParseOk(const std::string& text) {
    std::string error;
    auto manifest = BundleManifest::Parse(text, "test", &error);
    EXPECT_NE(manifest, nullptr) << error;
    return manifest;
}

TEST(BundleManifest, ListsBundlesHashesAndDependencies) {
    const auto m = ParseOk(kGraph);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->assetType(), AssetType::Manifest);
    // The graph lists its bundles in alphabetical order, so this holds for listing order and
    // sorted order alike.
    EXPECT_THAT(m->GetAllAssetBundles(), ElementsAre("a", "b", "c", "d", "e", "x.hd", "x.sd"));
    EXPECT_THAT(m->GetAllAssetBundlesWithVariant(), ElementsAre("x.hd", "x.sd"));
    EXPECT_EQ(m->GetAssetBundleHash("a").ToString(), kHashA);
    EXPECT_EQ(m->GetAssetBundleHash("d").ToString(), kHashB);
    EXPECT_THAT(m->GetDirectDependencies("a"), ElementsAre("b", "c"));
    EXPECT_THAT(m->GetDirectDependencies("e"), IsEmpty());

    // Nearest first, each once, the bundle itself never, however the cycle runs.
    EXPECT_THAT(m->GetAllDependencies("a"), ElementsAre("b", "c", "d"));
    // From b the walk meets d, then d's dependency a, then a's dependencies b and c. Since b is
    // the starting point it is left out, which gives d, a, c.
    EXPECT_THAT(m->GetAllDependencies("b"), ElementsAre("d", "a", "c"));
    EXPECT_THAT(m->GetAllDependencies("d"), ElementsAre("a", "b", "c"));
    EXPECT_THAT(m->GetAllDependencies("e"), IsEmpty());

    // Names are exact.
    EXPECT_FALSE(m->GetAssetBundleHash("A").isValid());
    // A name that is not listed gives the same empty list as e, which is listed without
    // dependencies. Only the invalid hash tells the two apart.
    EXPECT_THAT(m->GetDirectDependencies("A"), IsEmpty());
    EXPECT_THAT(m->GetAllDependencies("unknown"), IsEmpty());
}

TEST(BundleManifest, JsonRoundTripsEveryField) {
    const auto m = ParseOk(kGraph);
    ASSERT_NE(m, nullptr);
    const std::string text =
        BundleManifest::ToJson(m->entries(), m->GetAllAssetBundlesWithVariant());
    const auto again = ParseOk(text);
    ASSERT_NE(again, nullptr);
    // Stops the test on a mismatch, because the loop below indexes both lists by the length of the
    // first.
    ASSERT_EQ(again->entries().size(), m->entries().size());
    for (size_t i = 0; i < m->entries().size(); ++i) {
        EXPECT_EQ(again->entries()[i].name, m->entries()[i].name);
        EXPECT_EQ(again->entries()[i].hash, m->entries()[i].hash);
        EXPECT_EQ(again->entries()[i].directDependencies, m->entries()[i].directDependencies);
    }
    EXPECT_EQ(again->GetAllAssetBundlesWithVariant(), m->GetAllAssetBundlesWithVariant());
    // Writing the reparsed manifest must give the identical text, which also catches differences
    // in order or layout that the field comparisons do not look at.
    EXPECT_EQ(BundleManifest::ToJson(again->entries(), again->GetAllAssetBundlesWithVariant()),
              text);

    // Hashes are written in lower case whatever case they were read in, members in order.
    const auto upper = ParseOk(Manifest(Bundle("a", "", "0123456789ABCDEF0123456789ABCDEF")));
    ASSERT_NE(upper, nullptr);
    // The ordered type keeps members as they were written; plain nlohmann::json sorts its keys and
    // would hide a wrong order. Dumping without an indent drops the whitespace, so the layout
    // ToJson picks does not matter here.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(
        BundleManifest::ToJson(upper->entries(), upper->GetAllAssetBundlesWithVariant()));
    EXPECT_EQ(json.dump(), R"({"bundles":[{"name":"a","hash":")" + kHashA +
                               R"(","dependencies":[]}],"variants":[]})");
    // A manifest without bundles is accepted as long as both arrays are present.
    EXPECT_NE(ParseOk(Manifest("")), nullptr);
}

TEST(BundleManifest, RefusesMalformedManifestsWithTheReason) {
    // The error is matched as a substring, so a case may give just the telling part of it.
    struct Case {
        std::string text;
        const char* error;
    };
    // Missing or unknown members are reported by position, as in "bundle 0", even if the name
    // could be read. Once the members are all there and the name is good, messages use the name,
    // as in "bundle 'a'".
    const Case cases[] = {
        {"", "not valid JSON"},
        {R"({"bundles": [)", "not valid JSON"},
        {"[]", "the top level must be a JSON object"},
        {R"({"variants": []})", "the top level has no \"bundles\""},
        {R"({"bundles": []})", "the top level has no \"variants\""},
        {R"({"bundles": [], "variants": [], "extra": 1})",
         "the top level has an unknown member \"extra\""},
        {R"({"bundles": {}, "variants": []})", "\"bundles\" must be an array"},
        {R"({"bundles": [], "variants": "a"})", "\"variants\" must be an array"},
        {Manifest("3"), "bundle 0 must be an object"},
        {Manifest(R"({"hash": ")" + kHashA + R"(", "dependencies": []})"),
         "bundle 0 has no \"name\""},
        {Manifest(R"({"name": "a", "dependencies": []})"), "bundle 0 has no \"hash\""},
        {Manifest(R"({"name": "a", "hash": ")" + kHashA + R"("})"),
         "bundle 0 has no \"dependencies\""},
        {Manifest(R"({"name": "a", "hash": ")" + kHashA + R"(", "dependencies": [], "size": 3})"),
         "bundle 0 has an unknown member \"size\""},
        {Manifest(Bundle("")), "bundle 0: \"name\" must be a non-empty string"},
        {Manifest(R"({"name": 7, "hash": ")" + kHashA + R"(", "dependencies": []})"),
         "bundle 0: \"name\" must be a non-empty string"},
        {Manifest(Bundle("a", "", "0123")), "bundle 'a': \"hash\" must be 32 hex digits"},
        {Manifest(Bundle("a", "", std::string(32, '0'))), "not all zero"},
        {Manifest(Bundle("a", "", std::string(31, '0') + "g")), "must be 32 hex digits"},
        {Manifest(R"({"name": "a", "hash": 12, "dependencies": []})"),
         "bundle 'a': \"hash\" must be 32 hex digits"},
        {Manifest(R"({"name": "a", "hash": ")" + kHashA + R"(", "dependencies": "b"})"),
         "bundle 'a': \"dependencies\" must be an array"},
        {Manifest(Bundle("a", "1")), "bundle 'a': every dependency must be a string"},
        {Manifest(Bundle("a") + "," + Bundle("a")), "bundle 'a' is listed twice"},
        {Manifest(Bundle("a") + "," + Bundle("A")),
         "bundle 'A' differs from another bundle only in letter case"},
        {Manifest(Bundle("a", R"("b")")), "bundle 'a' depends on 'b', which is not listed"},
        {Manifest(Bundle("a", R"("a")")), "bundle 'a' depends on itself"},
        {Manifest(Bundle("a", R"("b", "b")") + "," + Bundle("b")),
         "bundle 'a' lists the dependency 'b' twice"},
        {Manifest(Bundle("a"), R"("b")"), "variant 'b' is not a listed bundle"},
        {Manifest(Bundle("a"), R"("a", "a")"), "variant 'a' is listed twice"},
        {Manifest(Bundle("a"), "1"), "every variant must be a string"},
    };
    for (const Case& c : cases) {
        // A byte-order mark sends the text through the other JSON reader: same reasons.
        for (const std::string& text : {c.text, kByteOrderMark + c.text}) {
            std::string error;
            EXPECT_EQ(BundleManifest::Parse(text, "release", &error), nullptr) << text;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // starts-with test. The second argument of Parse supplies the quoted label.
            EXPECT_EQ(error.rfind("manifest 'release': ", 0), 0u) << error;
            EXPECT_THAT(error, ::testing::HasSubstr(c.error)) << text;
        }
    }
}

TEST(BundleManifest, JsonTheFastReaderRefusesIsReadAsJson) {
    // The brackets balance, so this is valid JSON and the unknown member is the only thing left to
    // complain about.
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    // Thirty digits, far beyond the 20 that the largest 64-bit integer needs.
    const std::string bigNumber = "123456789012345678901234567890";
    struct Case {
        std::string text;
        const char* error;  // empty: a manifest
    };
    const Case cases[] = {
        {kByteOrderMark + Manifest(Bundle("a")), ""},
        {R"({"bundles": [], "variants": [], "deep": )" + deep + "}",
         "the top level has an unknown member \"deep\""},
        {R"({"bundles": [], "variants": [], "big": )" + bigNumber + "}",
         "the top level has an unknown member \"big\""},
        {Manifest(R"({"name": "a", "hash": )" + bigNumber + R"(, "dependencies": []})"),
         "bundle 'a': \"hash\" must be 32 hex digits"},
        {kByteOrderMark + "[1, 2", "not valid JSON"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto manifest = BundleManifest::Parse(c.text, "release", &error);
        // Looks at the first character because comparing the pointer with "" would compare
        // addresses.
        if (c.error[0] == '\0') {
            EXPECT_NE(manifest, nullptr) << error;
        } else {
            EXPECT_EQ(manifest, nullptr);
            // Shows only the start of the text, since the deeply nested case runs to more than
            // 6000 characters.
            EXPECT_THAT(error, ::testing::HasSubstr(c.error)) << c.text.substr(0, 80);
        }
    }
}

TEST(BundleManifest, ARepeatedMemberCountsWithItsLastValue) {
    // The first "bundles" array is dropped whole, not merged, so a disappears. Within c the value
    // "nope" would be refused as a hash, so the parse succeeds only if a replaced value is never
    // checked.
    const std::string text =
        R"({"bundles": [)" + Bundle("a") + R"(], "variants": [], "bundles": [)" + Bundle("b") +
        "," + R"({"name": "c", "hash": "nope", "dependencies": [], "hash": ")" + kHashB + R"("}]})";
    for (const std::string& input : {text, kByteOrderMark + text}) {
        const auto m = ParseOk(input);
        ASSERT_NE(m, nullptr);
        EXPECT_THAT(m->GetAllAssetBundles(), ElementsAre("b", "c"));
        EXPECT_EQ(m->GetAssetBundleHash("c").ToString(), kHashB);
    }
}

}  // namespace
