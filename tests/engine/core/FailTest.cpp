#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Fail.h"

namespace {

struct Geometry {
    int vertices = 3;
};

std::optional<Geometry> Bake(std::string* error) {
    return engine::Fail(error, "area out of range");
}

std::shared_ptr<Geometry> Load(std::string* error) {
    return engine::Fail(error, "no such file");
}

bool Check(std::string* error) {
    return engine::Fail(error, "bad header");
}

TEST(Fail, GivesTheFailedValueAndTheReason) {
    std::string error;
    // An optional of a default-constructible type must come back empty, not holding one.
    EXPECT_FALSE(Bake(&error).has_value());
    EXPECT_EQ(error, "area out of range");
    EXPECT_EQ(Load(&error), nullptr);
    EXPECT_EQ(error, "no such file");
    EXPECT_FALSE(Check(&error));
    EXPECT_EQ(error, "bad header");
    EXPECT_FALSE(Check(nullptr));  // a caller that does not ask for the reason
}

}  // namespace
