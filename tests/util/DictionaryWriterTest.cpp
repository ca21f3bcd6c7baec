/*
 * Checks writing into an ordered JSON object, using dump() for order and stored type and
 * DictionaryReader for the value read back. The setters report through their return value whether
 * they wrote, and a target that cannot take keys is left as it was.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/DictionaryReader.h"
#include "util/DictionaryWriter.h"

using nlohmann::ordered_json;

// Replacing may change the JSON type: "a" goes from number to string and "b" from string to
// number.
TEST(DictionaryWriter, AddsAndReplacesInPlace) {
    ordered_json dict = ordered_json::parse(R"({"a": 1, "b": "x"})");
    EXPECT_TRUE(DictionaryWriter::SetString(&dict, "a", "replaced"));
    EXPECT_TRUE(DictionaryWriter::SetValue(&dict, "c", INT64_MIN));
    EXPECT_TRUE(DictionaryWriter::SetValue(&dict, "b", 42));
    // A replaced entry keeps its place; a new one goes last.
    EXPECT_EQ(dict.dump(), R"({"a":"replaced","b":42,"c":-9223372036854775808})");
    EXPECT_EQ(DictionaryReader::GetString(&dict, "a"), "replaced");
    EXPECT_EQ(DictionaryReader::GetValue(&dict, "b"), 42);
    EXPECT_EQ(DictionaryReader::GetValue(&dict, "c"), INT64_MIN);
}

TEST(DictionaryWriter, RefusesNullAndNonObjects) {
    EXPECT_FALSE(DictionaryWriter::SetString(nullptr, "a", "x"));
    EXPECT_FALSE(DictionaryWriter::SetValue(nullptr, "a", 1));
    ordered_json list = ordered_json::array({1});
    ordered_json null;
    EXPECT_FALSE(DictionaryWriter::SetString(&list, "a", "x"));
    // With nlohmann, operator[] and a key would turn a JSON null into an object; the setter must
    // not.
    EXPECT_FALSE(DictionaryWriter::SetValue(&null, "a", 1));
    EXPECT_EQ(list.dump(), "[1]");
    EXPECT_TRUE(null.is_null());
}
