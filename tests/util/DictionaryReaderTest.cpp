/*
 * Pins how DictionaryReader turns the entries of a JSON object into strings, integers, booleans,
 * floats and nested containers. The fixture tests look keys up in one constant object, mostly
 * through tables that pair a key with the result one getter must give. Numbers and booleans are
 * read through the entry's text, so a quoted value and a bare one follow the same parsing rules.
 * Two further tests build their own values, to cover dictionaries that are null or not objects and
 * text that is not valid UTF-8.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/DictionaryReader.h"

using nlohmann::ordered_json;

namespace {

class DictionaryReaderTest : public ::testing::Test {
protected:
    // "max" is the largest int64_t and "beyond" the largest uint64_t, so the pair tells a value
    // that just fits from one that cannot. The keys starting with "s" hold strings that look like
    // numbers or booleans, some with spaces around them or other letter case.
    const ordered_json m_dict = ordered_json::parse(R"({
        "text": "hello", "number": 12, "negative": -7, "fraction": 12.5, "whole": 12.0,
        "max": 9223372036854775807, "beyond": 18446744073709551615,
        "yes": true, "no": false, "nothing": null, "list": [1, "a"], "dict": {"a": 1},
        "s12x": "12x", "sTRUE": "TRUE", "s1": "1", "sSpaced": " 2.5 ", "sExp": "1e3",
        "s42": " 42 ", "sTrue": " true "
    })");
};

}  // namespace

// The kind of number survives: 12.0 keeps its ".0" while 12 has none. A JSON null reads as empty
// text, the same as a missing key, and containers come back as compact JSON without spaces.
TEST_F(DictionaryReaderTest, StringIsTheTextOrTheValuesJsonForm) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"text", "hello"},      {"number", "12"},       {"negative", "-7"},
        {"fraction", "12.5"},   {"whole", "12.0"},      {"yes", "true"},
        {"no", "false"},        {"nothing", ""},        {"missing", ""},
        {"list", R"([1,"a"])"}, {"dict", R"({"a":1})"}, {"beyond", "18446744073709551615"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(DictionaryReader::GetString(&m_dict, key), expected) << key;
    }
}

// The whole text must be an integer once outer spaces are dropped: " 42 " gives 42, but "12x"
// gives 0 rather than 12, and "12.0" gives 0 although its value is whole. A number too large for
// int64_t gives 0 and is not clamped.
TEST_F(DictionaryReaderTest, ValueIsAnIntegerThroughTheTextForm) {
    const std::vector<std::pair<const char*, int64_t>> cases = {
        {"number", 12},  {"negative", -7}, {"max", INT64_MAX}, {"s42", 42}, {"s12x", 0},
        {"fraction", 0}, {"whole", 0},     {"beyond", 0},      {"yes", 0},  {"text", 0},
        {"nothing", 0},  {"missing", 0},   {"list", 0},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(DictionaryReader::GetValue(&m_dict, key), expected) << key;
    }
}

// Letter case and outer spaces are ignored, so "TRUE" and " true " both count. Numbers do not: "1"
// and 12 are false.
TEST_F(DictionaryReaderTest, BoolIsOnlyTheWordTrue) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"sTRUE", true}, {"sTrue", true},   {"yes", true},      {"s1", false},
        {"no", false},   {"number", false}, {"missing", false}, {"nothing", false},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(DictionaryReader::GetBool(&m_dict, key), expected) << key;
    }
}

TEST_F(DictionaryReaderTest, FloatIsANumberThroughTheTextForm) {
    const std::vector<std::pair<const char*, float>> cases = {
        {"fraction", 12.5f}, {"number", 12.0f},   {"sSpaced", 2.5f},
        {"sExp", 1000.0f},   {"negative", -7.0f}, {"text", 0.0f},
        {"s12x", 0.0f},      {"missing", 0.0f},   {"yes", 0.0f},
    };
    // Exact comparison works here because each expected value, such as 12.5 or 1000, has an exact
    // float form.
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(DictionaryReader::GetFloat(&m_dict, key), expected) << key;
    }
}

TEST_F(DictionaryReaderTest, DictAndListOnlyForTheirKinds) {
    const ordered_json* dict = DictionaryReader::GetDict(&m_dict, "dict");
    ASSERT_NE(dict, nullptr);
    // Comparing addresses shows that the result points into the dictionary itself and is no copy,
    // so it is usable only while that entry stays in place.
    EXPECT_EQ(dict, &m_dict.at("dict"));
    EXPECT_EQ(DictionaryReader::GetValue(dict, "a"), 1);
    EXPECT_EQ(DictionaryReader::GetDict(&m_dict, "list"), nullptr);
    EXPECT_EQ(DictionaryReader::GetDict(&m_dict, "text"), nullptr);
    EXPECT_EQ(DictionaryReader::GetDict(&m_dict, "nothing"), nullptr);
    EXPECT_EQ(DictionaryReader::GetDict(&m_dict, "missing"), nullptr);

    const ordered_json* list = DictionaryReader::GetList(&m_dict, "list");
    // ASSERT ends the test on null, since the next line dereferences the pointer.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(DictionaryReader::GetList(&m_dict, "dict"), nullptr);
    EXPECT_EQ(DictionaryReader::GetList(&m_dict, "missing"), nullptr);
}

// GetString gives "" for a null entry and for a missing one; HasKey is what tells them apart.
TEST_F(DictionaryReaderTest, HasKeyIncludesNullValues) {
    EXPECT_TRUE(DictionaryReader::HasKey(&m_dict, "text"));
    EXPECT_TRUE(DictionaryReader::HasKey(&m_dict, "nothing"));
    EXPECT_FALSE(DictionaryReader::HasKey(&m_dict, "missing"));
    EXPECT_FALSE(DictionaryReader::HasKey(&m_dict, ""));
}

// The key "0" would also fit the first element of the list, which is 1. Expecting 0 from GetValue
// shows that a list is not indexed by a numeric key.
TEST(DictionaryReader, NullOrNonObjectDictReadsAsEmpty) {
    const ordered_json list = ordered_json::array({1, 2});
    const ordered_json text = "text";
    const ordered_json null;
    // The cast gives the braced list a single element type; a bare nullptr beside the pointers
    // would not compile.
    for (const ordered_json* dict :
         {static_cast<const ordered_json*>(nullptr), &list, &text, &null}) {
        EXPECT_FALSE(DictionaryReader::HasKey(dict, "0"));
        EXPECT_EQ(DictionaryReader::GetString(dict, "0"), "");
        EXPECT_EQ(DictionaryReader::GetValue(dict, "0"), 0);
        EXPECT_FALSE(DictionaryReader::GetBool(dict, "0"));
        EXPECT_EQ(DictionaryReader::GetFloat(dict, "0"), 0.0f);
        EXPECT_EQ(DictionaryReader::GetDict(dict, "0"), nullptr);
        EXPECT_EQ(DictionaryReader::GetList(dict, "0"), nullptr);
    }
}

// The byte FF cannot occur in UTF-8, and nlohmann's dump() throws on it by default. The expected
// text has the replacement character U+FFFD, bytes EF BF BD, in its place.
TEST(DictionaryReader, InvalidUtf8InsideAListDoesNotThrow) {
    ordered_json dict = ordered_json::object();
    dict["list"] = ordered_json::array({std::string("a\xff")});
    EXPECT_NO_THROW(DictionaryReader::GetString(&dict, "list"));
    EXPECT_EQ(DictionaryReader::GetString(&dict, "list"), "[\"a\xEF\xBF\xBD\"]");
}
